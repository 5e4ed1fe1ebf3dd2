#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

#include "core/ApiError.h"

// What the profile editors share: the length count of names and signatures and the late failure notice.
namespace ProfileEditing {

// Each 16-bit character: a non-blank one above ASCII counts 1, any other (ASCII, space, tab) a half;
// the sum is rounded up once. A text without a non-blank character counts 0.
int sinaCountWord(const QString &text);
// The non-zero bytes of the text's UTF-16 form, plus one, halved.
int convertToInt(const QString &text);

// A save's failure shows 0.5 s after its answer, for 2 s, over the view given (the screen that asked may
// be gone by then).
constexpr int kErrorDelayMs = 500;
void delayShowErrorMessage(const QPointer<QWidget> &view, const QString &text);
// The completion of a save: saved() on success, else the failure notice over view.
std::function<void(const ApiError &)> answerTo(const QPointer<QWidget> &view, std::function<void()> saved);

} // namespace ProfileEditing
