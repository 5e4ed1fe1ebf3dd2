/*
 * Puts process-wide state back to test defaults before each test, so overrides and fakes set by
 * one test do not reach the next.
 */
#include "shell/AppServices.h"
#include "platform/gui/ImagePicker.h"
#include "platform/NetworkMonitor.h"
#include "platform/ShareService.h"
#include "platform/gui/SmsComposer.h"
#include "platform/TimerSource.h"
#include "platform/gui/WebView.h"
#include "settings/FeedBackViewController.h"
#include "settings/ReplaceKeyPadBgViewController.h"
#include "support/ContactsStateReset.h"
#include "support/CoreStateReset.h"
#include "support/TestUtil.h"

namespace {
// The comma expression yields true, so initialising this constant performs the registration
// without any test calling it.
const bool registered = (testutil::resetBeforeEachTest([] {
    testutil::resetContactsState();
    testutil::resetCoreState();
    FeedBackViewController::onSetSendDelay();
    platform::ShareService::setInstance(nullptr);
    platform::ImagePicker::setInstance(nullptr);
    // VideoGuideByNetworkKind, for one, ends with the override still on "wifi".
    platform::NetworkMonitor::instance()->setOverride(std::nullopt);
    platform::SmsComposer::setInstance(nullptr);
    platform::TimerSource::setInstance(nullptr);
    platform::WebView::setMaker([](QWidget *parent) { return new platform::FakeWebView(parent); });
}),
    true);
} // namespace
