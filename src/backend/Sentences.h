// The fixed sentences the backend and the outside services answer with, exactly as they are
// compared (case, blanks and punctuation included, misspellings kept).
#pragma once

namespace backend::sentence {

// api/register
inline constexpr char UserSuccessfullyCreated[] = "User Successfully Created !";
inline constexpr char UserAlreadyExists[] = "User Already Exists !";
inline constexpr char DeviceIdUpdate[] = "Device ID Update";
inline constexpr char UserUsedDiffrentDevice[] = "User Used Diffrent Device";
inline constexpr char UserBanned[] = "User Banned";
// api/refer/player
inline constexpr char ReferSuccess[] = "Refer Success";
// api/mobile/checkuser
inline constexpr char UserAlreadyExist[] = "User Already Exist !";
inline constexpr char UserNotExist[] = "User Not Exist !";
// api/mobile/registration
inline constexpr char UserCreatedSuccessfully[] = "User Created Successfully !";
inline constexpr char InvalidReferCode[] = "Invalid Refer Code";
inline constexpr char SomethingIsWrong[] = "Something is wrong";
// api/player/details
inline constexpr char AllDetailsFetchedSuccessfully[] = "All Details Fetched Successfully";
// api/join/game
inline constexpr char CoinUpdated[] = "Coin Updated";
// korvala-server with its table checks: the player is not (yet) seated at a table of that fee
// that has not charged it (also a refused win report or match record of a table)
inline constexpr char NotSeatedAtThisTable[] = "Not Seated At This Table";
// api/gameplay/status
inline constexpr char UserWinStatusUpdate[] = "User Win Status Update";
// api/payment/history
inline constexpr char PlayerWithdrawTransactionHistory[] = "Player Withdraw & Transaction History";
inline constexpr char NoAnyHistoryFound[] = "No Any History Found";
// api/amount/withdraw
inline constexpr char FinalAmountUpdate[] = "Final Amount Update";
inline constexpr char AlreadyRequested[] = "Already Requested";
// api/player/profile/image/update
inline constexpr char ImageUpdated[] = "Image Updated";
// admin2/deposit/add-deposit.php (plain text)
inline constexpr char DepositAccepted[] = "1";
// get-server-status-new.php: "server_status"
inline constexpr char ServerRunning[] = "1";
// update-user-status.php (plain text)
inline constexpr char UserStatusTrue[] = "True";
// the redeem service: "status"
inline constexpr char RedeemSuccess[] = "success";

}  // namespace backend::sentence
