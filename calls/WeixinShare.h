#pragma once

// Sharing the invitation to the chat app's moments, as the call-event hub offers it after a long call
// (its sendWeixinShare and isWeiXinAvalable forward here).
namespace WeixinShare {

// True when the chat app's sharing service is reachable; otherwise opens the share screen on the
// dial tab and answers false.
bool isWeiXinAvalable();
// Shares to moments when the server's switch allows and the user has not shared yet; opens the share
// screen otherwise.
void sendWeixinShare();

} // namespace WeixinShare
