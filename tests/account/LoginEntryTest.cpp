/*
 * Drives the login screens with real key and mouse events against an in-process web service, and
 * checks what the user sees, what is stored and which screen ends up on top. Stored settings go in
 * before launch(), because the entry screen chooses between form, tour and shell from them.
 * Service replies arrive later, so the tests poll for them with waitUntil, while local refusals
 * are read straight after the click. The fixture's hooks count the work that follows a login and
 * record requests for the registration screen, so a test can also prove that a step did not
 * happen.
 */
#include <functional>
#include <gtest/gtest.h>

#include <QStyle>
#include <QToolButton>

#include <QFileInfo>
#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <atomic>

#include "account/AccountScreens.h"
#include "account/LoginEntryViewController.h"
#include "account/PreviewController.h"
#include "calls/SoundPlay.h"
#include "core/CommonHelpers.h"
#include "core/SessionHooks.h"
#include "core/UserInfoManager.h"
#include "shell/AppServices.h"
#include "shell/ShellScreens.h"
#include "shell/TabBarController.h"
#include "shell/VoxlAppDelegate.h"
#include "platform/PropertyList.h"
#include "platform/SoundPlayer.h"
#include "platform/TimerSource.h"
#include "support/Renders.h"
#include "support/TestUtil.h"
#include "support/WebServiceFixture.h"
#include "ui/AlertView.h"
#include "ui/ImageButton.h"
#include "ui/PagingScrollView.h"
#include "ui/QvProgressHUD.h"

namespace {

// The app launched against the in-process service, with the account screens installed as at start-up.
class LoginEntry : public WebServiceFixture
{
protected:
    // The account services are installed before the hooks are assigned, so the assignments made
    // here are the ones in force when a test launches the app.
    void SetUp() override
    {
        WebServiceFixture::SetUp();
        installAccountServices();
        auto &services = AppServices::instance();
        // The base class's upload still runs and the count rises only after it returns, so
        // afterLogin == 1 means the after-login step was carried through once.
        services.uploadContact = [this] {
            LoginBaseViewController::uploadContact();
            ++afterLogin;
        };
        SessionHooks::instance().sipLogout = [this] { ++sipLogouts; };
        services.loadRosterWhenInit = [this] { ++rosterLoads; };
        // Records the arguments as one string and returns a plain controller. Its nibName is what
        // a test later compares to recognise the screen on top of the stack.
        AccountScreens::instance().registController = [this](const QString &number, const QString &code) {
            registered.append(number + u' ' + code);
            return new ViewController(QStringLiteral("RegistController"));
        };
    }
    // The app goes down before the service it talks to. The hooks capture this fixture, so the app
    // must also be gone before the fixture's counters are.
    void TearDown() override
    {
        VoxlAppDelegate::shutDown();
        WebServiceFixture::TearDown();
    }

    // Gives null when the entry controller has another type, which callers rule out with ASSERT_NE
    // where it matters. After VoxlAppDelegate::shutDown() it can be called again for a second
    // start within one test.
    LoginEntryViewController *launch()
    {
        auto *app = VoxlAppDelegate::sharedInstance();
        app->didFinishLaunching();
        return qobject_cast<LoginEntryViewController *>(app->entryViewController());
    }

    // Clears both fields first, because the form may come up prefilled from the stored account and
    // key clicks would add to that text. It returns right after the click, so only local checks
    // and the progress notice can be read without waiting.
    void typeAndLogin(LoginEntryViewController *entry, const QString &number, const QString &password)
    {
        entry->mobileTextField->clear();
        entry->passwordTextField->clear();
        QTest::keyClicks(entry->mobileTextField, number);
        QTest::keyClicks(entry->passwordTextField, password);
        QTest::mouseClick(entry->loginButon, Qt::LeftButton);
    }

    // A hidden HUD reads as an empty string, so a label left over from an earlier message cannot
    // satisfy a comparison.
    static QString notice()
    {
        auto *hud = QvProgressHUD::existingInstance();
        return hud && hud->isShowing() ? hud->labelText() : QString();
    }

    // Atomic, so that a hook may count from another thread while the test polls the value.
    std::atomic<int> afterLogin { 0 };
    std::atomic<int> sipLogouts { 0 };
    std::atomic<int> rosterLoads { 0 };
    // One entry per request, number and country code joined by a space, such as "13900000009
    // 0086".
    QStringList registered;
};

} // namespace

TEST_F(LoginEntry, FirstLaunchShowsTheFormWithChinaSelected)
{
    LoginEntryViewController *entry = launch();
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(renderWidget(
        VoxlAppDelegate::sharedInstance()->window(), QStringLiteral("LoginEntryViewController")));
    EXPECT_TRUE(entry->formShown());
    EXPECT_TRUE(entry->loginButon->isVisible());
    // The same country has two spellings: the stored code carries the "00" prefix, while the label
    // replaces that prefix with a plus sign, so "0086" shows as "+86".
    EXPECT_EQ(entry->countryCode, QStringLiteral("0086"));
    EXPECT_EQ(entry->countryCodeTitle->text(), QStringLiteral("+86"));
    EXPECT_EQ(entry->mobileTextField->placeholderText(), QStringLiteral("请输入手机号码"));
    EXPECT_EQ(entry->passwordTextField->echoMode(), QLineEdit::Password);
    // This start records the bundle version. A start with a remembered number leaves it empty, as
    // SignedOutUserFindsTheLastNumberFilledIn checks.
    EXPECT_EQ(UserInfoManager::sharedInstance()->getLastVersion(), QStringLiteral(VOXLIN_BUNDLE_VERSION));

    // The country list hands over bare digits. From "852" the screen must build both "+852" for
    // the label and "00852" for the code it keeps.
    entry->countryCodeSelectViewController(QStringLiteral("香港"), QStringLiteral("852"));
    EXPECT_EQ(entry->countryCodeTitle->text(), QStringLiteral("+852"));
    EXPECT_EQ(entry->countryCode, QStringLiteral("00852"));
}

// A first start with an empty home, as a new user meets it: the tour fills the window, pages under
// the pointer, and its login button leads to the form, whose controls take clicks; "‹" brings the tour
// back.
TEST_F(LoginEntry, FirstStartPagesThroughTheTourToTheForm)
{
    // Time moves only through advance(), so page settling and flips end at a known point. The
    // guard is declared after the clock and therefore runs first, which unsets the instance before
    // the clock is destroyed.
    platform::ManualTimerSource clock;
    platform::TimerSource::setInstance(&clock);
    const auto restoreClock = qScopeGuard([] { platform::TimerSource::setInstance(nullptr); });
    AppServices::instance().makeFeatureTour = [] { // as at start-up
        auto *tour = new PreviewController;
        tour->loadViewIfNeeded();
        return static_cast<ViewController *>(tour);
    };
    LoginEntryViewController *entry = launch();
    ASSERT_NE(entry, nullptr);
    QWidget *window = VoxlAppDelegate::sharedInstance()->window();
    // widgetAt() looks at what is really on screen, so the hit tests need an exposed window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto *tour = qobject_cast<PreviewController *>(entry->preview());
    ASSERT_NE(tour, nullptr) << "the first start shows the tour";
    const auto inWindow = [&](QWidget *w) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); };
    // Asks which widget lies uppermost at the control's centre. A tour or cover left above the
    // form would be returned instead, even though the control itself counts as visible.
    const auto takesClicks
        = [](QWidget *w) { return QApplication::widgetAt(w->mapToGlobal(w->rect().center())) == w; };
    EXPECT_EQ(inWindow(tour), window->rect()) << "the tour covers exactly the window";

    // The tour opens on page 0, so the loop starts at 1 and makes one drag per remaining page.
    for (int page = 1; page < PreviewController::kPageCount; ++page) {
        QWidget *strip = tour->scroller();
        // Ten steps of 20 pixels take the pointer from x = 260 to x = 60, a drag of 200 pixels to
        // the left, which must turn exactly one page.
        QPoint at(260, 300);
        QTest::mousePress(strip, Qt::LeftButton, {}, at);
        for (int step = 0; step < 10; ++step) {
            at.rx() -= 20;
            // Built by hand because QTest::mouseMove takes no button argument. A move event names
            // no button as its cause but lists the left one as held, which is what marks it as
            // part of a drag.
            QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(strip->mapToGlobal(at)), Qt::NoButton,
                Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(strip, &move);
        }
        QTest::mouseRelease(strip, Qt::LeftButton, {}, at);
        // The strip settles on the manual clock after the release, so the page index is read only
        // once that time has passed.
        clock.advance(1000);
        EXPECT_EQ(tour->currentPageIndex(), page);
    }
    ImageButton *login = tour->btnLogin();
    ASSERT_NE(login, nullptr);
    ASSERT_TRUE(login->isVisible());
    EXPECT_TRUE(window->rect().contains(inWindow(login)));
    EXPECT_TRUE(takesClicks(login));

    QTest::mouseClick(login, Qt::LeftButton);
    // The tour is expected to be hidden only once the whole flip time has run.
    clock.advance(PreviewController::kFlipMs);
    EXPECT_FALSE(tour->isVisible());
    // Being visible is not enough here: each control must lie inside the window and be the widget
    // that receives a click at its centre.
    for (QWidget *control :
        std::initializer_list<QWidget *> { entry->mobileTextField, entry->passwordTextField,
            entry->loginButon, entry->findPwdButton, entry->freeRegisterButton, entry->backButton }) {
        EXPECT_TRUE(window->rect().contains(inWindow(control))) << control->metaObject()->className();
        EXPECT_TRUE(takesClicks(control)) << control->metaObject()->className();
    }

    QTest::mouseClick(entry->backButton, Qt::LeftButton);
    EXPECT_TRUE(tour->isVisible()) << "‹ shows the tour again";
    clock.advance(PreviewController::kFlipMs); // it flips in from its middle line
    EXPECT_EQ(inWindow(tour), window->rect());
}

TEST_F(LoginEntry, SignedOutUserFindsTheLastNumberFilledIn)
{
    // A name saved with an empty password is the signed-out state: the launch shows the form
    // instead of the shell and fills in the number and country from the settings.
    auto *settings = UserInfoManager::sharedInstance();
    settings->saveName(QStringLiteral("13800000002"), QStringLiteral(""));
    settings->saveCountryCode(QStringLiteral("00852"));
    LoginEntryViewController *entry = launch();
    EXPECT_TRUE(entry->formShown());
    EXPECT_EQ(entry->mobileTextField->text(), QStringLiteral("13800000002"));
    EXPECT_EQ(entry->registerNumber, QStringLiteral("13800000002"));
    EXPECT_EQ(entry->countryCode, QStringLiteral("00852"));
    EXPECT_EQ(entry->countryCodeTitle->text(), QStringLiteral("+852"));
    EXPECT_TRUE(settings->getLastVersion().isEmpty()); // no tour
}

TEST_F(LoginEntry, TypedLoginHandsOverToTheShellAndRunsTheAfterLoginWork)
{
    LoginEntryViewController *entry = launch();
    typeAndLogin(entry, QStringLiteral("13800000001"), QStringLiteral("demo1234"));
    // Read without waiting: the progress notice is put up by the click itself, before a reply can
    // be handled.
    EXPECT_EQ(notice(), QStringLiteral("正在登录..."));
    auto *app = VoxlAppDelegate::sharedInstance();
    ASSERT_TRUE(
        testutil::waitUntil([&] { return app->tabBarController() && app->tabBarController()->isVisible(); }));
    // The shell being visible does not prove that the upload hook has run, so that is waited for
    // separately.
    ASSERT_TRUE(testutil::waitUntil([&] { return afterLogin == 1; }));
    auto *settings = UserInfoManager::sharedInstance();
    EXPECT_TRUE(settings->getLoginStatus());
    EXPECT_FALSE(settings->getLoginToken().isEmpty());
    EXPECT_FALSE(settings->getLoginUserId().isEmpty());
    EXPECT_EQ(settings->getLoginCount(), 1);
    EXPECT_TRUE(settings->hidePreViewGuide());
    // Only the login digest is stored.
    EXPECT_NE(settings->getPassword(), QStringLiteral("demo1234"));
    // The cover that blocks touches during a request must be gone after the hand-over too.
    EXPECT_FALSE(entry->isTouchCoverShown());
}

TEST_F(LoginEntry, RefusedLoginsClearTheStoredAccountAndSayWhy)
{
    // One refused login: what is typed, how the service is prepared and the notice expected. A
    // null prepare leaves the service answering normally.
    struct Case
    {
        const char *name;
        QString number;
        QString password;
        std::function<void(WebApiServer &)> prepare;
        QString message;
    };
    const Case cases[] = {
        { "wrong password (403)", "13800000001", "wrong999", nullptr,
            QStringLiteral("密码有误，请重新输入") },
        // No valid reply must not pass as a login whose "errno" is missing.
        { "transport failure", "13800000001", "demo1234",
            [](WebApiServer &s) {
                s.faults().add(
                    { FaultInjector::Kind::MalformedJson, QString(), QStringLiteral("/user/login.php"), -1 });
            },
            QStringLiteral("网络异常,请稍后再试!") },
    };
    LoginEntryViewController *entry = launch();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Faults from the previous case are dropped first, so each case meets only what its own
        // prepare adds.
        server.faults().clear();
        if (c.prepare)
            c.prepare(server);
        auto *settings = UserInfoManager::sharedInstance();
        // Planted again for every case, so that an empty getPwd() afterwards shows the refusal
        // removed it and not that it was never there.
        settings->savePwd(QStringLiteral("remembered"));
        typeAndLogin(entry, c.number, c.password);
        // The progress notice comes first, so the wait compares the whole text. The two cases
        // expect different messages, which keeps the first one's notice from ending the second
        // one's wait.
        ASSERT_TRUE(testutil::waitUntil([&] { return notice() == c.message; })) << notice().toStdString();
        EXPECT_TRUE(settings->getUserName().isEmpty());
        EXPECT_TRUE(settings->getPassword().isEmpty());
        EXPECT_TRUE(settings->getPwd().isEmpty());
        EXPECT_FALSE(entry->isTouchCoverShown());
        // A refusal must not even create the shell, let alone show it.
        EXPECT_EQ(VoxlAppDelegate::sharedInstance()->tabBarController(), nullptr);
    }
    // Checked once after the loop, so it covers both cases.
    EXPECT_EQ(afterLogin, 0);
}

TEST_F(LoginEntry, UnregisteredNumberOffersRegistration)
{
    LoginEntryViewController *entry = launch();
    // Taken while the form is on top, so the same stack can be asked at the end what was pushed
    // onto it.
    auto *nav = entry->navigationController();
    typeAndLogin(entry, QStringLiteral("13900000009"), QStringLiteral("demo1234"));
    ASSERT_TRUE(testutil::waitUntil([] { return !AlertView::visibleAlerts().isEmpty(); }));
    AlertView *alert = AlertView::visibleAlerts().first();
    EXPECT_EQ(alert->title(), QStringLiteral("登录失败"));
    EXPECT_EQ(alert->message(), QStringLiteral("您的手机号13900000009还未注册,请先注册"));
    EXPECT_EQ(alert->buttonTitleAtIndex(0), QStringLiteral("返回"));
    EXPECT_EQ(alert->buttonTitleAtIndex(1), QStringLiteral("马上注册"));
    auto *settings = UserInfoManager::sharedInstance();
    // Unlike a wrong password, which clears the name as well, an unknown number keeps its name and
    // loses only the password.
    EXPECT_EQ(settings->getUserName(), QStringLiteral("13900000009"));
    EXPECT_TRUE(settings->getPassword().isEmpty());
    // Nothing is stored for a number that is not an account.
    platform::PropertyList::flush();
    // Looked for after the flush, so that a write still pending would have produced the file by
    // now.
    EXPECT_FALSE(QFileInfo::exists(
        user_caches_dir_for(QStringLiteral("13900000009")) + QStringLiteral("/UserConfigFile")));

    // Index 1 is the "马上注册" button checked above. It must hand the typed number and the default
    // country code to the registration screen.
    alert->dismissWithClickedButtonIndex(1);
    EXPECT_EQ(registered, QStringList { QStringLiteral("13900000009 0086") });
    EXPECT_EQ(nav->topViewController()->nibName(), QStringLiteral("RegistController"));
}

TEST_F(LoginEntry, ShortPasswordOrEmptyNumberNeverReachesTheService)
{
    LoginEntryViewController *entry = launch();
    // Cleared after the launch, so that only requests caused by the two login attempts count.
    server.clearReceived();
    // The password is valid here, so the notice can only come from the empty number.
    typeAndLogin(entry, QString(), QStringLiteral("demo1234"));
    EXPECT_EQ(notice(), QStringLiteral("请输入正确的手机号码"));
    // An account is stored first to show that the refusal also clears it. "12345" has five
    // characters, one below the lower limit of six.
    UserInfoManager::sharedInstance()->saveName(QStringLiteral("13800000001"), QStringLiteral("demo1234"));
    typeAndLogin(entry, QStringLiteral("13800000001"), QStringLiteral("12345"));
    EXPECT_EQ(notice(), QStringLiteral("请输入6-12位密码"));
    EXPECT_TRUE(UserInfoManager::sharedInstance()->getUserName().isEmpty());
    EXPECT_TRUE(server.received().isEmpty());
}

TEST_F(LoginEntry, StoredAccountGoesStraightToTheShellAndSignsInBehind)
{
    // Stored before the launch, since a complete account is what makes the entry screen skip the
    // form.
    storeAccount();
    LoginEntryViewController *entry = launch();
    EXPECT_FALSE(entry->formShown());
    auto *app = VoxlAppDelegate::sharedInstance();
    ASSERT_TRUE(testutil::waitUntil([&] { return app->tabBarController() != nullptr; }));
    // The shell is there without waiting for the service, so the sign-in running behind it needs
    // its own wait before the login count is read.
    ASSERT_TRUE(testutil::waitUntil([&] { return afterLogin == 1; }));
    EXPECT_EQ(UserInfoManager::sharedInstance()->getLoginCount(), 1);
}

// A stored password the service now refuses: the automatic login on the entry screen's queue leads to
// the SIP log-out and the re-login alert, and the stored password is gone.
TEST_F(LoginEntry, StoredAccountWithARefusedPasswordAsksToLogInAgain)
{
    // The service accepts "demo1234" for this number, so "outdated1" is refused. The old token is
    // planted so that its removal can be seen.
    storeAccount("13800000001", "outdated1");
    UserInfoManager::sharedInstance()->setLoginToken(QStringLiteral("old"));
    launch();
    ASSERT_TRUE(testutil::waitUntil([] { return !AlertView::visibleAlerts().isEmpty(); }));
    EXPECT_EQ(AlertView::visibleAlerts().first()->message(), QStringLiteral("您的密码有错，请重新登录"));
    EXPECT_GE(sipLogouts, 1);
    auto *settings = UserInfoManager::sharedInstance();
    // The number survives while password and token go, in contrast to a refused typed login, which
    // clears the number too.
    EXPECT_EQ(settings->getUserName(), QStringLiteral("13800000001"));
    EXPECT_TRUE(settings->getPassword().isEmpty());
    EXPECT_TRUE(settings->getLoginToken().isEmpty());
    // The failed automatic login falls back to the stored database and roster.
    EXPECT_TRUE(testutil::waitUntil([&] { return rosterLoads >= 1; }));
    // The fallback loads the roster but must not run the work that belongs to a successful login.
    EXPECT_EQ(afterLogin, 0);
}

TEST_F(LoginEntry, PasswordResetForAnUnregisteredNumberLeadsToRegistration)
{
    LoginEntryViewController *entry = launch();
    // The service does not know this number, so the reset request ends in the registration hook
    // instead of the password screen, with the same number and country code passed on.
    entry->findPasswordAction(
        QStringLiteral("13900000009"), QStringLiteral("0086"), QStringLiteral("sms"), true);
    ASSERT_TRUE(testutil::waitUntil([&] { return !registered.isEmpty(); }));
    EXPECT_EQ(registered, QStringList { QStringLiteral("13900000009 0086") });
}

namespace {
// Opens the answer step of a typed login for replies the service never gives.
class AnswerProbe : public LoginBaseViewController
{
public:
    // The using-declaration makes the inherited loginAnswered callable from the test, so a reply
    // map can be handed in directly, with no request sent.
    AnswerProbe()
        : LoginBaseViewController(QStringLiteral("AnswerProbe"))
    {
    }
    using LoginBaseViewController::loginAnswered;
};
} // namespace

TEST_F(LoginEntry, OtherRefusalsShowTheRepliesContentOrTheNetworkText)
{
    // Over the entry screen in the app's window, as the typed logins come.
    auto *probe = new AnswerProbe;
    launch()->navigationController()->pushViewController(probe, false);
    auto *settings = UserInfoManager::sharedInstance();
    // Three ways to choose the text: 401 shows the reply's own content, 500 without content falls
    // back to the network text, and 403 shows the fixed wording although its content says "密码错误".
    const std::pair<QVariantMap, QString> cases[] = {
        { { { "errno", 401 }, { "content", "签名错误" } }, QStringLiteral("签名错误") },
        { { { "errno", 500 }, { "Event", "LoginAction" } }, QStringLiteral("网络异常,请稍后再试!") },
        { { { "errno", 403 }, { "content", "密码错误" } }, QStringLiteral("密码有误，请重新输入") },
    };
    for (const auto &[holder, message] : cases) {
        SCOPED_TRACE(message.toStdString());
        // Each answer wipes the account, so it is stored afresh for the next round. Otherwise the
        // checks for empty values would pass without proving anything.
        storeAccount();
        settings->savePwd(QStringLiteral("remembered"));
        probe->loginAnswered(holder);
        // loginAnswered is called directly and puts up its notice before it returns, so no wait is
        // needed.
        EXPECT_EQ(notice(), message);
        EXPECT_FALSE(settings->getLoginStatus());
        EXPECT_TRUE(settings->getUserName().isEmpty());
        EXPECT_TRUE(settings->getPwd().isEmpty());
    }
}

TEST_F(LoginEntry, CodeRequestsShowTheServicesAnswer)
{
    QStringList resets;
    // Records the number and country code and ignores the integer between them. The list shows
    // whether a request opened the password screen or only put up a notice.
    AccountScreens::instance().getPwdController = [&](const QString &number, int, const QString &code) {
        resets.append(number + u' ' + code);
        return new ViewController(QStringLiteral("GetPwdController"));
    };
    LoginEntryViewController *entry = launch();
    struct Case
    {
        const char *name;
        std::function<void()> request;
        QString notice;
    };
    // Neighbouring cases expect different notices, so the text left by one cannot end the wait of
    // the next. Keep that in mind when adding or reordering entries.
    const Case cases[] = {
        { "registration code for a new number",
            [&] {
                // The registration request takes no number argument. It uses registerNumber, which
                // therefore has to be set before the call.
                entry->registerNumber = QStringLiteral("13900000009");
                entry->sendVerificationCodeByType(QStringLiteral("sms"));
            },
            QStringLiteral("验证码已发送") },
        { "registration code for a registered number",
            [&] {
                entry->registerNumber = QStringLiteral("13800000001");
                entry->sendVerificationCodeByType(QStringLiteral("audio"));
            },
            QStringLiteral("该号码已注册") },
        { "repeated reset code",
            [&] {
                entry->findPasswordAction(
                    QStringLiteral("13800000001"), QStringLiteral("0086"), QStringLiteral("audio"), false);
            },
            QStringLiteral("验证码已发送") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.request();
        // The cover must be up as soon as the request is made and down again once the answer
        // shows.
        EXPECT_TRUE(entry->isTouchCoverShown());
        ASSERT_TRUE(testutil::waitUntil([&] { return notice() == c.notice; })) << notice().toStdString();
        EXPECT_FALSE(entry->isTouchCoverShown());
    }
    // The reset request in the table passed false as its last argument, which shows the notice but
    // opens no screen.
    EXPECT_TRUE(resets.isEmpty());

    // The same request with true does open the password screen, so the flag separates the first
    // request from a repeat made on that screen.
    entry->findPasswordAction(
        QStringLiteral("13800000001"), QStringLiteral("0086"), QStringLiteral("sms"), true);
    ASSERT_TRUE(testutil::waitUntil([&] { return !resets.isEmpty(); }));
    EXPECT_EQ(resets, QStringList { QStringLiteral("13800000001 0086") });
    EXPECT_EQ(
        entry->navigationController()->topViewController()->nibName(), QStringLiteral("GetPwdController"));
}

// After a log-out the form shows the remembered account: its untouched password field (the login
// digest, masked) signs in without a length check, and an edit replaces the digest with what is typed,
// which is checked as a typed password.
TEST_F(LoginEntry, RememberedAccountSignsInFromTheFormUntilThePasswordIsEdited)
{
    // The name is stored with an empty password, so the launch counts as signed out. savePwd()
    // fills the separate remembered password that the form offers.
    auto *settings = UserInfoManager::sharedInstance();
    settings->saveName(QStringLiteral("13800000001"), QStringLiteral(""));
    settings->savePwd(QStringLiteral("demo1234"));
    LoginEntryViewController *entry = launch();
    ASSERT_TRUE(entry->formShown());
    EXPECT_EQ(entry->passwordTextField->echoMode(), QLineEdit::Password);
    EXPECT_NE(entry->passwordTextField->text(), QStringLiteral("demo1234"));
    {
        // The mask shows whole between the field's icon and its right edge: it does not run past the
        // field's left edge.
        QLineEdit *field = entry->passwordTextField;
        // Finds where the text may begin: just past the visible icons in the left half of the
        // field. QRect::right() is the last pixel inside, hence the + 1. An icon at x = 5 that is
        // 20 wide has right() = 24, so text starts at 25.
        int textLeft = 0;
        for (const QToolButton *icon : field->findChildren<QToolButton *>()) {
            if (icon->isVisible() && icon->x() < field->width() / 2)
                textLeft = std::max(textLeft, icon->geometry().right() + 1);
        }
        const QChar dot(field->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, field));
        // The field draws one mask character for each character of its text, so the width is
        // measured on that many copies of the style's own mask character.
        const int maskWidth = QFontMetrics(field->font()).horizontalAdvance(QString(field->text().size(), dot));
        EXPECT_LE(maskWidth, field->width() - textLeft - 8) << field->text().size() << " dots";
        EXPECT_TRUE(renderWidget(
            VoxlAppDelegate::sharedInstance()->window(), QStringLiteral("LoginEntry-remembered-password")));
    }

    // The first key must drop the whole digest. If it were appended to, the field would hold the
    // digest followed by "12345".
    QTest::keyClicks(entry->passwordTextField, QStringLiteral("12345"));
    EXPECT_EQ(entry->passwordTextField->text(), QStringLiteral("12345"));

    // Typing over the selected remembered password, or deleting from it, keeps only what was typed.
    struct Edit
    {
        const char *what;
        std::function<void(QLineEdit *)> edit;
        QString left;
    };
    // Both edits start from an untouched digest. Backspace must leave nothing at all, not the
    // digest less its last character.
    const Edit edits[] = {
        { "type over the selection",
            [](QLineEdit *field) {
                field->selectAll();
                QTest::keyClicks(field, QStringLiteral("9"));
            },
            QStringLiteral("9") },
        { "backspace", [](QLineEdit *field) { QTest::keyClick(field, Qt::Key_Backspace); }, QString() },
    };
    for (const Edit &e : edits) {
        SCOPED_TRACE(e.what);
        // An edit uses up the remembered password, so every round needs a new start. The app is
        // shut down before the settings are written, and the launch then reads them.
        VoxlAppDelegate::shutDown();
        settings->saveName(QStringLiteral("13800000001"), QStringLiteral(""));
        settings->savePwd(QStringLiteral("demo1234"));
        entry = launch();
        entry->passwordTextField->setFocus();
        // Puts the caret at the end with nothing selected, so backspace acts on the last character
        // and not on a selection left by the focus change.
        entry->passwordTextField->end(false);
        e.edit(entry->passwordTextField);
        EXPECT_EQ(entry->passwordTextField->text(), e.left);
    }
    // The last edit left the field empty, so this click has to fail the length check that the
    // untouched digest is spared.
    QTest::mouseClick(entry->loginButon, Qt::LeftButton);
    EXPECT_EQ(notice(), QStringLiteral("请输入6-12位密码"));

    VoxlAppDelegate::shutDown();
    settings->saveName(QStringLiteral("13800000001"), QStringLiteral(""));
    settings->savePwd(QStringLiteral("demo1234"));
    entry = launch();
    // Clicks the button directly. typeAndLogin() would clear the field first, which is an edit and
    // would lose the digest.
    QTest::mouseClick(entry->loginButon, Qt::LeftButton);
    auto *app = VoxlAppDelegate::sharedInstance();
    ASSERT_TRUE(
        testutil::waitUntil([&] { return app->tabBarController() && app->tabBarController()->isVisible(); }));
    EXPECT_TRUE(settings->getLoginStatus());
    // A typed login remembers the account by its digest for the next time.
    EXPECT_EQ(settings->getPwd(), settings->getPassword());
}

// The tour shown again from the form starts over (its page's music and its observation come back); a
// tour that was put away falls silent when the form shows again.
TEST_F(LoginEntry, TourShownAgainStartsOverAndAPutAwayTourFallsSilent)
{
    // Declared before the guard, so the guard unsets the instance while the recorder still exists.
    platform::RecordingSoundPlayer sounds;
    platform::SoundPlayer::setInstance(&sounds);
    const auto restore = qScopeGuard([] { platform::SoundPlayer::setInstance(nullptr); });
    SoundPlay::resetForTesting();
    PreviewController::setPreviewCommitMusicStatus(true);
    AppServices::instance().makeFeatureTour = [] { return new PreviewController; };
    // Lists the file names of the sounds still marked as playing, keeping only what follows the
    // last slash of each path. An empty list therefore means silence, even if sounds were played
    // earlier.
    const auto playing = [&sounds] {
        QStringList names;
        for (const auto &play : sounds.plays)
            if (play.playing)
                names << play.path.section(u'/', -1);
        return names;
    };

    LoginEntryViewController *entry = launch();
    // Shown without animation, so the tour's state can be checked at once.
    entry->addPreViewByAnimation(false);
    auto *tour = PreviewController::current();
    ASSERT_NE(tour, nullptr);
    tour->addObserver();
    EXPECT_EQ(playing(), QStringList { QStringLiteral("preview_1.mp3") });

    tour->hide(); // put away, as its exit's flip ends
    // The form's appearing is what must stop a hidden tour, both its music and its observation.
    entry->viewWillAppear(false);
    EXPECT_TRUE(playing().isEmpty());
    EXPECT_EQ(tour->addObserverCount(), 0);

    entry->addPreViewByAnimation(false);
    EXPECT_EQ(PreviewController::current(), tour) << "one tour, shown again";
    // isVisibleTo() asks whether the tour would show if the entry view did, so the result does not
    // depend on the window being on screen.
    EXPECT_TRUE(tour->isVisibleTo(entry));
    EXPECT_EQ(playing(), QStringList { QStringLiteral("preview_1.mp3") });
    // The test did not call addObserver() again, so showing the tour must have restored the
    // observation, and only once.
    EXPECT_EQ(tour->addObserverCount(), 1);
    // While it shows, the form appearing behind it leaves it playing.
    entry->viewWillAppear(false);
    // The same call silenced the tour earlier because it was hidden then. Visibility is what
    // decides.
    EXPECT_EQ(playing(), QStringList { QStringLiteral("preview_1.mp3") });
}
