// "LoginSplash", the start screen: the sign-in methods (phone number with a one-time code,
// Google, Facebook), the terms switch, the contact and policy links, the refer-code panel after a
// new account, the exit confirmation and the update dialog.
#pragma once

namespace eng {
class Engine;
}

namespace scenes {

void BuildLoginSplash(eng::Engine& e);

}  // namespace scenes
