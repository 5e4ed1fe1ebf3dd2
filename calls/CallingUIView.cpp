#include "calls/CallingUIView.h"

#include "core/CurrentInstanceSlots.h"

CallingUIHooks &CallingUIHooks::instance()
{
    static CallingUIHooks hooks;
    return hooks;
}

CallingUIView *CallingUIView::sharedInstance()
{
    return CurrentInstanceSlots::current<CallingUIView>(CurrentInstanceSlots::Slot::CallingUIView);
}

void CallingUIView::startP2pCall(const QString &, const QString &, int, const QString &) { }
void CallingUIView::onAutoAccept() { }
CallingUIView::CallingUIView(QWidget *host)
    : QWidget(host)
{
}
CallingUIView::~CallingUIView() = default;
void CallingUIView::hideCallingUIView() { }
void CallingUIView::setOnCallStateBtnUI(int state)
{
    m_callStatus = state;
}
void CallingUIView::setIncomingCallState() { }
void CallingUIView::peerAccept() { }
void CallingUIView::peerStop() { }
void CallingUIView::netFromWifiTo3G() { }
void CallingUIView::endP2pCallActionWithGroupChat(bool) { }
void CallingUIView::acceptAction() { }
void CallingUIView::refuseAction() { }
void CallingUIView::p2pGroupChatAction() { }
void CallingUIView::changeSignalStatus(int) { }
void CallingUIView::callingViewEndAction(CallingView *, QWidget *) { }
void CallingUIView::callingViewRefuseAction(CallingView *, QWidget *) { }
void CallingUIView::callingViewAcceptAction(CallingView *, QWidget *) { }
void CallingUIView::callingViewTapHeadAction(CallingView *, QWidget *) { }
