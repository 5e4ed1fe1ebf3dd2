#include "calls/WeixinShare.h"

namespace WeixinShare {

bool isWeiXinAvalable()
{
    return false;
}

void sendWeixinShare() { }

} // namespace WeixinShare
