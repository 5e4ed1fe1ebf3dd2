// Waiting for a page on the real web engine (header-only: only the suites that link the engine use it).
#pragma once

#include <gtest/gtest.h>

#include <QObject>
#include <QString>

#include "platform/gui/WebView.h"
#include "support/TestUtil.h"

namespace testutil {

// Starts the page's first load through `open`, waits for it to finish and for its text, and checks that
// the load went well and the text holds `expected`.
template<typename Open>
::testing::AssertionResult engineLoadShows(platform::WebView *view, Open open, const QString &expected)
{
    int finished = 0;
    bool finishedOk = false;
    QObject::connect(view, &platform::WebView::loadFinished, view, [&](bool ok) {
        ++finished;
        finishedOk = ok;
    });
    open();
    if (!waitUntil([&] { return finished > 0; }, 30000))
        return ::testing::AssertionFailure() << "the page did not finish loading";
    if (!finishedOk)
        return ::testing::AssertionFailure() << "the load failed, code " << view->errorCode();
    QString text;
    view->toPlainText([&text](const QString &t) { text = t.isEmpty() ? QStringLiteral(" ") : t; });
    if (!waitUntil([&] { return !text.isEmpty(); }, 30000))
        return ::testing::AssertionFailure() << "the page gave no text";
    if (!text.contains(expected))
        return ::testing::AssertionFailure() << "the page says: " << text.toStdString();
    return ::testing::AssertionSuccess();
}

} // namespace testutil
