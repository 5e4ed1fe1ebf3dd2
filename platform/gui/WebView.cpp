#include "platform/gui/WebView.h"

namespace platform {

namespace {
WebView::Maker &maker()
{
    static WebView::Maker m;
    return m;
}
} // namespace

WebView *WebView::create(QWidget *parent)
{
    // Without an engine installed the page area stays blank rather than missing.
    return maker() ? maker()(parent) : new FakeWebView(parent);
}

void WebView::setMaker(Maker m)
{
    maker() = std::move(m);
}

WebView::Maker WebView::currentMaker()
{
    return maker();
}

QString WebView::loggableUrl(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

void FakeWebView::load(const QUrl &url, int timeoutMs)
{
    m_timeoutMs = timeoutMs;
    m_asked.append(url);
    if (!acceptNavigation(url, NavigationType::Other))
        return;
    m_url = url;
    m_loads.append(url);
    emit loadStarted();
}

bool FakeWebView::navigate(const QUrl &url)
{
    m_asked.append(url);
    if (!acceptNavigation(url, NavigationType::Other))
        return false;
    m_url = url;
    m_loads.append(url);
    emit loadStarted();
    return true;
}

bool FakeWebView::clickLink(const QUrl &url)
{
    m_asked.append(url);
    if (!acceptNavigation(url, NavigationType::LinkClicked))
        return false;
    m_url = url;
    m_loads.append(url);
    emit loadStarted();
    return true;
}

} // namespace platform
