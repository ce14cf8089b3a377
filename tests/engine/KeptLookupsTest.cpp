// What the engine keeps between lookups (a component found on an object, the animators below an
// object, where an object stands among its siblings, the object behind a handle) must never answer
// for a tree that has changed since.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Engine.h"

namespace {

struct Marker : eng::Behaviour {};
struct Special : Marker {};
struct Other : eng::Behaviour {};

TEST(KeptLookups, AFoundComponentFollowsAdditionsAndDestructions) {
  eng::Engine e({1, {}, false});
  auto* o = e.CreateRoot("Holder");
  EXPECT_EQ(o->GetComponent<Marker>(), nullptr);
  auto* first = o->AddComponent<Special>();
  EXPECT_EQ(o->GetComponent<Marker>(), first);  // found through its base after a miss
  EXPECT_EQ(o->GetComponent<Other>(), nullptr);
  auto* other = o->AddComponent<Other>();
  EXPECT_EQ(o->GetComponent<Other>(), other);
  EXPECT_EQ(o->GetComponent<Special>(), first);
  auto* second = o->AddComponent<Marker>();
  e.Destroy(first);
  EXPECT_EQ(o->GetComponent<Marker>(), second);  // at once, before the flush
  EXPECT_EQ(o->GetComponent<Special>(), nullptr);
  e.Frame(1.0f / 60);
  EXPECT_EQ(o->GetComponent<Marker>(), second);
  e.Destroy(second);
  e.Frame(1.0f / 60);
  EXPECT_EQ(o->GetComponent<Marker>(), nullptr);
  EXPECT_EQ(o->GetComponent<Other>(), other);

  eng::Handle<Other> h(other);
  EXPECT_EQ(h.get(), other);
  e.Destroy(o);
  EXPECT_EQ(h.get(), nullptr);  // destroyed: absent at once
  e.Frame(1.0f / 60);
  EXPECT_EQ(h.get(), nullptr);  // released
  eng::Handle<eng::Behaviour> base = h;
  EXPECT_EQ(base.get(), nullptr);
}

// Animations end with their handlers in the order of the tree, also for an animated object moved
// to another branch, one given its animator late and one under a branch that had none.
TEST(KeptLookups, AnimationsEndInTreeOrderAfterTheTreeChanges) {
  eng::Engine e({1, {}, false});
  auto* root = e.CreateRoot("Root");
  auto* left = root->CreateChild("Left");
  auto* right = root->CreateChild("Right");
  auto* plain = root->CreateChild("Plain");  // no animator below, until one is given
  std::vector<std::string> ended;
  auto animate = [&](eng::ScreenObject* o, float length) {
    auto& a = o->AddAnimator();
    a.AddState("Go", length);
    a.onEnd.push_back([&ended, o](const std::string&) { ended.push_back(o->name()); });
    o->PlayAnimation("Go");
  };
  auto* moved = left->CreateChild("Moved");
  animate(moved, 0.05f);
  auto* stays = left->CreateChild("Stays");
  animate(stays, 0.05f);
  moved->SetParent(right);  // now after Stays in the tree
  auto* late = plain->CreateChild("Late");
  animate(late, 0.05f);
  for (int i = 0; i < 10; ++i) e.Frame(1.0f / 60);
  EXPECT_EQ(ended, (std::vector<std::string>{"Stays", "Moved", "Late"}));

  // Destroyed animated objects leave their branch without an animator to count.
  ended.clear();
  e.Destroy(stays);
  e.Frame(1.0f / 60);
  moved->SetParent(left);
  moved->PlayAnimation("Go");
  late->PlayAnimation("Go");
  late->SetParent(left);  // Left: Moved, Late
  for (int i = 0; i < 10; ++i) e.Frame(1.0f / 60);
  EXPECT_EQ(ended, (std::vector<std::string>{"Moved", "Late"}));
}

TEST(KeptLookups, SiblingIndexFollowsEveryReordering) {
  eng::Engine e({1, {}, false});
  auto* root = e.CreateRoot("Root");
  std::vector<eng::ScreenObject*> kids;
  for (int i = 0; i < 6; ++i) kids.push_back(root->CreateChild("C" + std::to_string(i)));
  auto check = [&] {
    for (size_t i = 0; i < root->childCount(); ++i) EXPECT_EQ(root->Child(i)->SiblingIndex(), int(i));
  };
  check();
  kids[1]->SetAsLastSibling();
  check();
  kids[4]->SetAsFirstSibling();
  check();
  kids[5]->SetSiblingIndex(2);
  check();
  kids[5]->SetAsLastSibling();
  kids[5]->SetAsLastSibling();  // already last
  check();
  std::vector<std::string> names;
  for (auto& c : root->children()) names.push_back(c->name());
  EXPECT_EQ(names, (std::vector<std::string>{"C4", "C0", "C2", "C3", "C1", "C5"}));
  e.Destroy(kids[0]);
  e.Frame(1.0f / 60);
  check();
}

}  // namespace
