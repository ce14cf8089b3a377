// Games on one device: the offline set-up against the computer, the pass-and-play set-up screen,
// and how the game screen plays both.
#include "DriverFixture.h"
#include "lobby/InitMenuScript.h"
#include "match/LocalMultiplayer.h"
#include "platform/engine/Ui.h"

using namespace driver_test;

// Base for the tests below: it stands in a stub for the game scene that counts its loads, so a
// set-up flow can be checked for asking for the game exactly once, or not at all when it refuses
// to start.
class LocalGames : public Driver {
 protected:
  int gameLoads = 0;
  void SetUp() override {
    Driver::SetUp();
    e.RegisterScene("GameScene", [this](eng::Engine& en) {
      ++gameLoads;
      en.CreateRoot("GameScene");
    });
  }
  // Counts rolls by the dice sounds in the platform's record. The count runs on through the whole
  // test, so callers take a value before the action and compare with it afterwards.
  int Rolls() {
    int n = 0;
    for (auto& c : e.platform().Last(100000)) n += c.kind == "sound" && c.detail == "dice";
    return n;
  }
};

TEST_F(LocalGames, OfflineSetUpFillsOneOrThreeComputerSeatsAndLoadsTheGameOnce) {
  struct Case {
    MyGameType type;
    int seats;
  } cases[] = {{MyGameType::TwoPlayer, 2}, {MyGameType::FourPlayer, 4}};
  for (auto& c : cases) {
    auto& gm = GameManager::Instance();
    // Both passes share one engine and one game manager, so what the first pass left there, and
    // its load count, must be cleared before the second.
    gm.ResetForTests();
    gameLoads = 0;
    gm.type = c.type;
    auto* menu = e.CreateRoot("Menu")->AddComponent<InitMenuScript>();
    menu->playOffline();
    EXPECT_TRUE(gm.offlineMode && gm.isLocalMultiplayer && gm.isPlayingWithComputer && gm.roomOwner);
    EXPECT_FALSE(gm.isLocalPLay);
    EXPECT_EQ(gm.requiredPlayers, c.seats);
    EXPECT_EQ(gm.payoutCoins, 0);
    EXPECT_EQ(gm.botDiceValues.size(), 100u);
    for (int i = 0; i < 3; ++i) {
      // Opponents fill the slots from 0. With two seats only slot 0 is taken ("_BOT0", "Computer
      // 1") and slots 1 and 2 keep empty ids; with four seats all three are taken. Ids count from
      // 0, names from 1.
      if (i < c.seats - 1) {
        EXPECT_EQ(gm.opponentsIDs[size_t(i)], "_BOT" + std::to_string(i));
        EXPECT_EQ(gm.opponentsNames[size_t(i)], "Computer " + std::to_string(i + 1));
        EXPECT_NE(gm.opponentsAvatars[size_t(i)], nullptr);
        // The last picture of the list must not be given to a computer seat.
        EXPECT_NE(gm.opponentsAvatars[size_t(i)], PlayFabManager::Instance()->avatarSprites.back());
      } else {
        EXPECT_EQ(gm.opponentsIDs[size_t(i)], "");
      }
    }
    // Asked before Settle lets the engine run on, so a doubled load would show up as two in
    // gameLoads.
    PlayFabManager::Instance()->LoadGameScene();  // a second request changes nothing
    e.Settle();
    EXPECT_EQ(gameLoads, 1);
    e.Destroy(e.Find("Menu"));
    e.Settle();
  }
}

// Builds the set-up screen by hand: four input fields wired into LocalMultiplayer, then one frame
// so that the screen has started when a test begins. The screen's own picture list is left alone
// here, which is why people share the LocalPlayer picture unless a test fills lm->avatars.
class PassAndPlaySetUp : public LocalGames {
 protected:
  LocalMultiplayer* lm = nullptr;
  void SetUp() override {
    LocalGames::SetUp();
    // Set before the screen starts, because the owner's field takes its text from here.
    GameManager::Instance().nameMy = "Owner";
    auto* root = e.CreateRoot("Setup");
    e.BeginBuild();
    lm = root->AddComponent<LocalMultiplayer>();
    const char* names[] = {"MyOwn1", "Name1", "Name2", "Name3"};
    // Same order as the names above; each new input's handle is stored through these pointers. The
    // wiring has to be done before the first frame, when the default names are expected in the
    // inputs.
    eng::Handle<eng::ScreenObject>* fields[] = {&lm->MyOwn1, &lm->LocalPlayerName1, &lm->LocalPlayerName2,
                                                &lm->LocalPlayerName3};
    for (int i = 0; i < 4; ++i) {
      auto* o = root->CreateChild(names[i]);
      o->AddInput();
      *fields[i] = o->handle();
    }
    lm->LocalPlayer = PlayFabManager::Instance()->avatarSprites.at(2);
    e.EndBuild();
    e.Frame(1.0f / 60);
  }
  void Type(eng::Handle<eng::ScreenObject>& field, const std::string& s) { field->SetInputText(s); }
};

TEST_F(PassAndPlaySetUp, TheScreenStartsWithTheOwnersNameAndThreeDefaultNames) {
  EXPECT_EQ(lm->MyOwn1->input()->text, "Owner");
  EXPECT_EQ(lm->LocalPlayerName1->input()->text, "Player 1");
  EXPECT_EQ(lm->LocalPlayerName3->input()->text, "Player 3");
}

TEST_F(PassAndPlaySetUp, ThreePeopleGetTheLocalIdsAndTheLocalPicture) {
  // The choice is one less than the number of people: 2 means the owner and two others, so the
  // second name field shows and the third stays hidden.
  lm->SelectPlayers(2);
  EXPECT_TRUE(lm->LocalPlayerName2->activeSelf());
  EXPECT_FALSE(lm->LocalPlayerName3->activeSelf());
  Type(lm->LocalPlayerName1, "Rahima");
  Type(lm->LocalPlayerName2, "Tanvir");
  lm->LocalMultiplayer4();
  auto& gm = GameManager::Instance();
  EXPECT_EQ(gm.requiredPlayers, 3);
  // The owner is not among the opponents, so three people give two ids and leave the third slot
  // empty.
  EXPECT_EQ(gm.opponentsIDs, (std::vector<std::string>{"555_BOT", "556_BOT", ""}));
  EXPECT_EQ(gm.opponentsNames[0], "Rahima");
  EXPECT_EQ(gm.opponentsNames[1], "Tanvir");
  EXPECT_EQ(gm.opponentsAvatars[0], lm->LocalPlayer);
  EXPECT_EQ(gm.opponentsAvatars[1], lm->LocalPlayer);
  EXPECT_EQ(gm.avatarMy, lm->LocalPlayer);
  EXPECT_TRUE(gm.isLocalPLay && gm.isLocalMultiplayer);
  EXPECT_FALSE(gm.isPlayingWithComputer);
  EXPECT_EQ(gm.payoutCoins, 0);
  e.Settle();
  EXPECT_EQ(gameLoads, 1);
}

TEST_F(PassAndPlaySetUp, ANameShorterThanFiveLettersOrNoChoiceKeepsTheScreenOpen) {
  lm->LocalMultiplayer4();  // nothing chosen
  lm->SelectPlayers(1);
  Type(lm->LocalPlayerName1, "Ali");
  lm->LocalMultiplayer4();
  // An invalid choice must also drop the earlier choice of 1. If that survived, the six-letter
  // name typed next would start the game.
  lm->SelectPlayers(7);  // no such choice: nothing selected
  Type(lm->LocalPlayerName1, "Alimul");
  lm->LocalMultiplayer4();
  // A load would only be counted once the engine has run on, so the check for none comes after
  // this.
  e.Settle();
  EXPECT_EQ(gameLoads, 0);
  EXPECT_FALSE(GameManager::Instance().isLocalPLay);
}

// Start tells what keeps it from starting instead of doing nothing.
TEST_F(PassAndPlaySetUp, StartSaysWhatIsMissing) {
  auto* notice = e.CreateRoot("Notice");
  notice->AddText();
  lm->Notice = notice->handle();
  // The steps build on each other: the choice made in the second still holds in the third, and the
  // third starts the game, so it has to come last. Its empty text also shows that the earlier
  // message is cleared.
  struct Step {
    int choice;  // 0: none made
    const char* name1;
    const char* said;
  } steps[] = {{0, "Rahima", "Choose how many people play"},
               {1, "Ali", "Each name needs 5 letters or more: \"Ali\" is too short"},
               {1, "\xC3\x89mile", ""}};  // five letters, six bytes
  for (const auto& s : steps) {
    if (s.choice) lm->SelectPlayers(s.choice);
    Type(lm->LocalPlayerName1, s.name1);
    lm->LocalMultiplayer4();
    EXPECT_EQ(notice->text()->text, s.said) << s.name1;
  }
  e.Settle();
  EXPECT_EQ(gameLoads, 1);
}

// Every person at the device shows another picture; the owner keeps their own.
TEST_F(PassAndPlaySetUp, EachPersonGetsAPictureOfTheirOwn) {
  auto& sprites = PlayFabManager::Instance()->avatarSprites;
  ASSERT_GE(sprites.size(), 5u);
  for (bool ownerHasOne : {true, false}) {
    SCOPED_TRACE(ownerHasOne ? "owner with a picture" : "owner without one");
    auto& gm = GameManager::Instance();
    // An empty picture stands for an owner who has none; that owner is then given the first of the
    // list.
    gm.avatarMy = ownerHasOne ? sprites[1] : eng::Picture{};
    // The first pass has already started a game, so the flag is cleared to let the second pass
    // start one too.
    gm.gameSceneStarted = false;
    lm->avatars = sprites;
    lm->SelectPlayers(3);
    lm->LocalMultiplayer4();
    std::vector<eng::Picture> faces = {gm.avatarMy, gm.opponentsAvatars[0], gm.opponentsAvatars[1],
                                       gm.opponentsAvatars[2]};
    EXPECT_EQ(faces[0], ownerHasOne ? sprites[1] : sprites[0]);
    // Each face is compared with those before it, which covers all six pairs of the four.
    for (size_t i = 0; i < faces.size(); ++i) {
      EXPECT_TRUE(faces[i]) << i;
      for (size_t k = 0; k < i; ++k) EXPECT_NE(faces[i], faces[k]) << i << " and " << k;
    }
  }
}

class PassAndPlayGame : public LocalGames {
 protected:
  // Owner "p-me" and two people: seats "555_BOT" (0), "556_BOT" (1), "p-me" (2); seat 0 starts.
  void Three() {
    // Run stops short of the automatic first roll, so a test can still tap first or cancel it. A
    // failed ASSERT in here leaves only this helper, not the test that called it.
    PassAndPlay(3);
    Open();
    Run(0.11);
    ASSERT_EQ(gui->myIndex, 2);
    ASSERT_EQ(gui->currentPlayerIndex, 0);
  }
};

TEST_F(PassAndPlayGame, ThreePeopleUseFourFramesAndPlayForNothing) {
  Three();
  EXPECT_EQ(gui->ActivePlayers.size(), 4u);
  EXPECT_FALSE(screen.frames[3]->activeSelf());  // the fourth frame has no seat
  EXPECT_EQ(gui->firstPlacePrize, 0);
  EXPECT_EQ(gui->secondPlacePrize, 0);
  EXPECT_FALSE(gui->ClockObject->activeSelf());
  EXPECT_EQ(Seat(0).avatar, Seat(1).avatar);
}

TEST_F(PassAndPlayGame, APersonsFirstRollIsAutomaticUnlessThePersonTapsFirst) {
  Three();
  const int before = Rolls();
  ASSERT_TRUE(DiceOfSeat(0)->button()->interactable);
  DiceOfSeat(0)->object()->Click();
  EXPECT_EQ(Rolls(), before + 1);
  DiceOfSeat(0)->object()->Click();  // rolling: a second tap does nothing
  Run(1.2);
  EXPECT_EQ(Rolls(), before + 1);  // and the automatic roll was called off
}

TEST_F(PassAndPlayGame, APersonChoosesBetweenPawnsByTapping) {
  Three();
  // Without this the automatic roll would come in and bring its own value in place of the 3 given
  // below.
  ludo->CancelInvoke("RollDiceWithDelay");
  Place(0, 0, 5);
  Place(0, 1, 12);
  ludo->HighlightPawnsToMove(1, 3);
  // Two pawns can move, so neither may start by itself however long the person waits. The tapped
  // one then goes from 12 to 15.
  Run(2);
  EXPECT_FALSE(Pawn(0, 0)->IsMoving());
  EXPECT_FALSE(Pawn(0, 1)->IsMoving());
  ASSERT_TRUE(Pawn(0, 1)->object()->button()->interactable);
  Pawn(0, 1)->object()->Click();
  Run(1);
  EXPECT_EQ(Pawn(0, 1)->currentPosition(), 15);
  EXPECT_EQ(Pawn(0, 0)->currentPosition(), 5);
  EXPECT_EQ(gui->currentPlayerIndex, 1);  // the turn passed after the move
}

TEST_F(PassAndPlayGame, AnEarnedRollWaitsForATapOnThatPersonsDice) {
  Three();
  ludo->CancelInvoke("RollDiceWithDelay");
  Place(0, 0, 5);
  // With three pawns home only pawn 0 is left to move, so there is no choice to wait for: it walks
  // from 5 to 11, and the six keeps the turn with seat 0.
  for (int i = 1; i < 4; ++i) FinishPawn(0, i);
  ludo->HighlightPawnsToMove(1, 6);  // the one pawn moves by itself and earns a roll
  Run(3);
  EXPECT_EQ(Pawn(0, 0)->currentPosition(), 11);
  EXPECT_EQ(gui->currentPlayerIndex, 0);
  const int before = Rolls();
  EXPECT_TRUE(DiceOfSeat(0)->button()->interactable);
  EXPECT_TRUE(DiceOfSeat(0)->arrowObject->activeSelf());
  DiceOfSeat(0)->object()->Click();
  EXPECT_EQ(Rolls(), before + 1);
}

TEST_F(PassAndPlayGame, ARunOutRingEndsThePersonsTurnASecondAndAHalfLaterWithoutSkips) {
  Three();
  ludo->CancelInvoke("RollDiceWithDelay");
  Run(20.05);
  EXPECT_TRUE(Ring(0)->Expired());
  // The two waits bracket the delay: 1.4 s after the ring is seen expired seat 0 is still current,
  // and 0.2 s later the turn has passed.
  Run(1.4);
  EXPECT_EQ(gui->currentPlayerIndex, 0);
  DiceOfSeat(0)->object()->Click();  // too late to roll
  EXPECT_FALSE(DiceOfSeat(0)->diceAnim->activeSelf());
  Run(0.2);
  EXPECT_EQ(gui->currentPlayerIndex, 1);
  EXPECT_EQ(Frame(0)->skipsCOunt, 0);
}

// A person who let the ring run out with pawns to choose from can no longer tap them: not in the
// second and a half before the turn passes, and not during the next person's turn, when a stale
// tap would move the pawn by that person's value.
TEST_F(PassAndPlayGame, APersonsPawnsStopBeingTappableWhenTheTurnLapsesOrPasses) {
  Three();
  ludo->CancelInvoke("RollDiceWithDelay");
  Place(0, 0, 5);
  Place(0, 1, 12);
  ludo->HighlightPawnsToMove(1, 3);
  ASSERT_TRUE(Pawn(0, 1)->object()->button()->interactable);
  Run(20.05);
  ASSERT_TRUE(Ring(0)->Expired());
  EXPECT_FALSE(Pawn(0, 0)->object()->button()->interactable);
  EXPECT_FALSE(Pawn(0, 1)->object()->button()->interactable);
  // Tap must report that it had no effect, since the button is disabled. The Click further down is
  // the harder check, on the pawn's own handling.
  EXPECT_FALSE(eng::Tap(Pawn(0, 1)->object()));
  EXPECT_EQ(Pawn(0, 1)->currentPosition(), 12);
  Run(1.6);
  ASSERT_EQ(gui->currentPlayerIndex, 1);
  // The new turn brings an automatic roll of its own, which would disturb the value set below.
  ludo->CancelInvoke("RollDiceWithDelay");
  Place(1, 0, 20);
  Place(1, 1, 30);
  ludo->HighlightPawnsToMove(1, 5);  // the next person rolled a 5 and may choose
  EXPECT_FALSE(Pawn(0, 1)->object()->button()->interactable);
  Pawn(0, 1)->object()->Click();  // even a click that reaches the pawn moves nothing
  Run(1);
  // Had the stale click counted, this pawn would have walked by the other person's 5, from 12 to
  // 17.
  EXPECT_EQ(Pawn(0, 1)->currentPosition(), 12);
  EXPECT_EQ(Pawn(0, 0)->currentPosition(), 5);
  EXPECT_EQ(gui->currentPlayerIndex, 1);
  Pawn(1, 1)->object()->Click();  // the person whose turn it is moves
  Run(1);
  EXPECT_EQ(Pawn(1, 1)->currentPosition(), 35);
}

TEST_F(Driver, TheRoomsCreatorAnnouncesTheGameScreenWithCode198) {
  Online({"p-other"}, true, MyGameType::TwoPlayer);
  GameManager::Instance().roomOwner = true;
  Open();
  // ASSERT, because the next line reads the first entry. Looking the event up once by its enum
  // name and once by 198 pins the number that goes over the wire; the event carries no content.
  ASSERT_EQ(room->EventsWith(match::peer::Byte(match::peer::Code::GameInit)).size(), 1u);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(room->EventsWith(198)[0].content));
}
