#include "ui/Localizable.h"

#include <cstring>

namespace {

struct Entry
{
    const char *key;
    const char *text;
};

// The prompt title every other alert of the app uses; the failure text the app's own pages show for
// a network failure; the SMS refusal worded like the phone one.
constexpr Entry kTable[] = {
    { "Voxl Prompts you", "提示" },
    { "Network Error", "网络异常,请稍后再试!" },
    { "Device Not Support SMS", "设备不支持短信功能" },
};

} // namespace

QString localizedString(const char *key)
{
    for (const Entry &entry : kTable) {
        if (std::strcmp(entry.key, key) == 0)
            return QString::fromUtf8(entry.text);
    }
    return QString::fromUtf8(key);
}
