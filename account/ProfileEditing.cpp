/*
 * Counts profile text in two ways and turns a save's answer into either a callback or a late
 * failure notice; answerTo() routes errors into delayShowErrorMessage().
 */
#include "account/ProfileEditing.h"

#include <cmath>

#include "platform/TimerSource.h"
#include "ui/QvProgressHUD.h"

namespace ProfileEditing {

int sinaCountWord(const QString &text)
{
    double count = 0;
    bool anyNonBlank = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool blank = u == u' ' || u == u'\t';
        if (!blank)
            anyNonBlank = true;
        // "你好 a" adds 1 + 1 + 0.5 + 0.5 = 3, while "abc" gives 1.5 and is rounded up to 2.
        count += !blank && u > 127 ? 1.0 : 0.5;
    }
    return anyNonBlank ? int(std::ceil(count)) : 0;
}

int convertToInt(const QString &text)
{
    int bytes = 0;
    for (const QChar c : text) {
        bytes += (c.unicode() & 0xff) != 0;
        bytes += (c.unicode() >> 8) != 0;
    }
    return (bytes + 1) / 2;
}

void delayShowErrorMessage(const QPointer<QWidget> &view, const QString &text)
{
    // The timer holds only a QPointer, so a view destroyed during the delay drops the notice.
    platform::TimerSource::instance()->start(kErrorDelayMs, [view, text] {
        if (!view)
            return;
        QvProgressHUD *hud = QvProgressHUD::shareInstance();
        hud->showWating(view, text);
        hud->showFailWithMessage(text);
    });
}

std::function<void(const ApiError &)> answerTo(const QPointer<QWidget> &view, std::function<void()> saved)
{
    // An empty saved is allowed: success then does nothing.
    return [view, saved = std::move(saved)](const ApiError &error) {
        if (error.code != 0)
            delayShowErrorMessage(view, error.description);
        else if (saved)
            saved();
    };
}

} // namespace ProfileEditing
