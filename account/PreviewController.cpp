/*
 * Shows a row of full-screen pages with dots and one music track per page, ending in the login and
 * register buttons. Scrolling updates m_currentPageIndex, the pictures, the buttons and the dot at
 * once, while the music changes only when the movement has settled on a page other than
 * m_prePageIndex. Whether music is on is read from UserInfoManager; whether the screen reacts to
 * the application's background changes is kept in m_addObserverCount. Leaving by login flips the
 * screen away, and registering is handed to the login entry screen.
 */
#include "account/PreviewController.h"

#include <QLabel>

#include "account/LoginEntryViewController.h"
#include "calls/SoundPlay.h"
#include "core/CurrentInstanceSlots.h"
#include "core/UserInfoManager.h"
#include "ui/Image.h"
#include "ui/MainScreen.h"
#include "ui/ImageButton.h"
#include "ui/PagingScrollView.h"

using CurrentInstanceSlots::Slot;

namespace {

constexpr int kDotSize = 5;
constexpr int kDotStep = 17;

ImageButton *makeButton(
    QWidget *parent, const QString &normal, const QString &highlighted, const QString &title)
{
    auto *button = new ImageButton(parent);
    button->setBackgroundImages(Image::imageNamed(normal), Image::imageNamed(highlighted), true);
    button->setText(title);
    return button;
}

} // namespace

PreviewController::PreviewController(const QString &nibName)
    : ViewController(nibName)
{
    CurrentInstanceSlots::set(Slot::PreviewController, this);
    // Set before addObserver, which acts only on a count of 0.
    m_addObserverCount = 0;
    addObserver();
}

PreviewController::~PreviewController()
{
    removeObserver();
    CurrentInstanceSlots::clear(Slot::PreviewController, this);
}

PreviewController *PreviewController::current()
{
    return CurrentInstanceSlots::current<PreviewController>(Slot::PreviewController);
}

void PreviewController::viewDidLoad()
{
    m_currentPageIndex = 0;
    m_prePageIndex = 0;
    m_btnExit = makeButton(
        this, QStringLiteral("login_btn_n.png"), QStringLiteral("login_btn_h.png"), QStringLiteral("退出"));
    m_btnLogin = makeButton(
        this, QStringLiteral("login_btn_n.png"), QStringLiteral("login_btn_h.png"), QStringLiteral("登录"));
    m_btnRegister = makeButton(this, QStringLiteral("register_btn_n.png"),
        QStringLiteral("register_btn_h.png"), QStringLiteral("注册"));
    m_btnLogin->setTitleColor(Qt::white);
    m_btnRegister->setTitleColor(QColor(0x2b, 0xb2, 0x4c));
    m_btnMusicButton = new ImageButton(this);
    m_btnMusicButton->setObjectName(QStringLiteral("musicButton"));
    connect(m_btnExit, &QAbstractButton::clicked, this, [this] { onExitClick(); });
    connect(m_btnLogin, &QAbstractButton::clicked, this, [this] { onLoginClick(); });
    connect(m_btnRegister, &QAbstractButton::clicked, this, [this] { onReigsterClick(); });
    connect(m_btnMusicButton, &QAbstractButton::clicked, this, [this] { musicButtonClick(); });
    // Deleting the buttons turns their QPointers to null, which is why later code tests both
    // before use.
    if (m_hideRegisterAndLoginButton) {
        delete m_btnLogin.data();
        delete m_btnRegister.data();
    }
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("PreviewController { background: rgb(244, 243, 239); }"));

    m_scroller = new PagingScrollView(this);
    for (int i = 1; i <= kPageCount; ++i) {
        auto *page = new QLabel(m_scroller->contentView());
        page->setScaledContents(true);
        m_pages.append(page);
    }
    // Loads the first page and its right neighbour before anything is shown.
    showPicturesNear(0);
    connect(m_scroller, &PagingScrollView::didScroll, this, [this] { scrollViewDidScroll(); });
    connect(
        m_scroller, &PagingScrollView::didEndDecelerating, this, [this] { scrollViewDidEndDecelerating(); });
    connect(m_scroller, &PagingScrollView::didEndDragging, this,
        [this](bool willDecelerate) { scrollViewDidEndDragging(willDecelerate); });

    m_btnExit->hide();
    if (m_btnLogin)
        m_btnLogin->hide();
    if (m_btnRegister)
        m_btnRegister->hide();
    for (int k = 0; k < kPageCount; ++k) {
        auto *dot = new QLabel(this);
        dot->setScaledContents(true);
        dot->setPixmap(Image::imageNamed(QStringLiteral("pageControl_n")));
        m_dots.append(dot);
    }
    m_pageHighlighted = new QLabel(this);
    m_pageHighlighted->setScaledContents(true);
    m_pageHighlighted->setPixmap(Image::imageNamed(QStringLiteral("pageControl_h")));
    // Must follow the creation of the dots and the highlight, because the layout indexes m_dots
    // and moves the highlight.
    layoutPages();
    // The scroller was created after these buttons and would otherwise lie on top of them.
    for (QWidget *front : { static_cast<QWidget *>(m_btnLogin.data()),
             static_cast<QWidget *>(m_btnRegister.data()), static_cast<QWidget *>(m_btnMusicButton) }) {
        if (front)
            front->raise();
    }
    refreshMusicButton();
    if (getPreviewCommitMusicStatus()) {
        // Stopping first lets the first track start afresh even if preview sound is already
        // playing.
        stopPreviewMusic();
        SoundPlay::sharedInstance()->playPreviewSoundWithSoundName(QStringLiteral("preview_1"));
    }
}

void PreviewController::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    // A resize can arrive before viewDidLoad, when there is nothing to lay out yet.
    if (m_scroller)
        layoutPages();
}

void PreviewController::layoutPages()
{
    const int w = width();
    const int h = height();
    m_scroller->setGeometry(0, 0, w, h);
    m_scroller->setContentSize(QSizeF(kPageCount * w, h));
    for (int i = 0; i < m_pages.size(); ++i)
        m_pages.at(i)->setGeometry(i * w, 0, w, h);
    // Page positions depend on the width, so the offset is set again for the current page: page 2
    // moves from 640 to 750 when the width goes from 320 to 375.
    m_scroller->setContentOffset(QPointF(m_currentPageIndex * w, 0), false);
    // Scales the button row with the height: 568 gives 460, and 667 gives 540 after integer
    // division.
    const int y = 460 * h / 568;
    m_btnExit->setGeometry(151, y, 110, 31);
    if (m_btnLogin)
        m_btnLogin->setGeometry(24, y, 129, 44);
    if (m_btnRegister)
        m_btnRegister->setGeometry(167, y, 129, 44);
    m_btnMusicButton->setGeometry(w - 45, 30, 30, 30);
    const int dotY = h - 18;
    // For w = 320 this is (320 - 25 - 48) / 2 = 123, so the dots start at x = 123, 140, 157 and so
    // on.
    const int x0 = (w - 25 - 48) / 2;
    for (int k = 0; k < m_dots.size(); ++k)
        m_dots.at(k)->setGeometry(x0 + kDotStep * k, dotY, kDotSize, kDotSize);
    // An offset outside the content can give a page without a dot; the bound keeps the lookup
    // within m_dots.
    const int current = qBound(0, m_currentPageIndex, kPageCount - 1);
    m_pageHighlighted->setGeometry(m_dots.at(current)->geometry());
    m_pageHighlighted->raise();
}

int PreviewController::pageForOffset(double offsetX, double width)
{
    // At a width of 320 the page changes halfway: offset 159 gives 319 / 320, cut to 0, and offset
    // 160 gives 1. A width of zero gives page 0 instead of a division by zero.
    return width > 0 ? int((offsetX + 160) / width) : 0;
}

void PreviewController::addObserver()
{
    // The count is used as a switch between 0 and 1, so repeated calls do not add up and one
    // removeObserver undoes them.
    if (m_addObserverCount == 0)
        m_addObserverCount = 1;
}

void PreviewController::removeObserver()
{
    if (m_addObserverCount == 1)
        m_addObserverCount = 0;
}

void PreviewController::applicationBackgroundChanged(bool background)
{
    // After login or register the screen no longer reacts, so returning to the application does
    // not start its music again.
    if (m_addObserverCount != 1)
        return;
    if (background) {
        stopPreviewMusic();
    } else if (!SoundPlay::sharedInstance()->previewSoundIsPlaying()) {
        playPreviewMusicWithPageIndex(m_currentPageIndex);
    }
}

void PreviewController::refreshPreView()
{
    if (!SoundPlay::sharedInstance()->previewSoundIsPlaying())
        playPreviewMusicWithPageIndex(m_currentPageIndex);
    // Turns the reaction to background changes back on after a login or register turned it off.
    addObserver();
}

void PreviewController::stopPreviewMusic()
{
    SoundPlay::sharedInstance()->stopPlayPreviewSound();
}

void PreviewController::playPreviewMusicWithPageIndex(int index)
{
    // Tracks are numbered from 1: index 2 plays preview_3, and an index out of range falls back to
    // preview_1.
    const int number = index >= 0 && index < kPageCount ? index + 1 : 1;
    if (getPreviewCommitMusicStatus())
        SoundPlay::sharedInstance()->playPreviewSoundWithSoundName(QStringLiteral("preview_%1").arg(number));
}

void PreviewController::refreshMusicButton()
{
    const QPixmap picture
        = Image::imageNamed(getPreviewCommitMusicStatus() ? QStringLiteral("preview_music_open.png")
                                                          : QStringLiteral("preview_music_close.png"));
    // The same picture serves both states of the button; only the stored setting changes it.
    m_btnMusicButton->setImages(picture, picture);
    m_btnMusicButton->setBackgroundImages(QPixmap(), QPixmap());
}

bool PreviewController::getPreviewCommitMusicStatus()
{
    return UserInfoManager::sharedInstance()->previewCommitMusicStatus();
}

void PreviewController::setPreviewCommitMusicStatus(bool on)
{
    UserInfoManager::sharedInstance()->setPreviewCommitMusicStatus(on);
}

void PreviewController::musicButtonClick()
{
    const bool on = getPreviewCommitMusicStatus();
    // The setting is still off when music is being switched on, and playPreviewMusicWithPageIndex
    // would then play nothing. The track is therefore started directly.
    if (on)
        stopPreviewMusic();
    else if (!SoundPlay::sharedInstance()->previewSoundIsPlaying())
        SoundPlay::sharedInstance()->playPreviewSoundWithSoundName(
            QStringLiteral("preview_%1").arg(m_currentPageIndex + 1));
    // Saved before the refresh, which picks the picture from the stored value.
    setPreviewCommitMusicStatus(!on);
    refreshMusicButton();
}

void PreviewController::onHideButton()
{
    m_btnExit->hide();
}

void PreviewController::pageChange(QLabel *dot)
{
    // Starts from where the highlight is now, so a page change during a running move continues
    // from there instead of jumping back to a dot.
    const QPoint from = m_pageHighlighted->geometry().center();
    const QPoint to = dot->geometry().center();
    const QPointer<QLabel> highlight = m_pageHighlighted;
    m_dotAnimation.start(kDotMoveMs, [highlight, from, to](double p) {
        if (!highlight)
            return;
        QRect r = highlight->geometry();
        // Linear steps between the centres: from x = 125 to 142, p = 0.5 gives 125 + int(8.5) =
        // 133, and p = 1 lands on 142.
        r.moveCenter(
            QPoint(from.x() + int((to.x() - from.x()) * p), from.y() + int((to.y() - from.y()) * p)));
        highlight->setGeometry(r);
    });
}

void PreviewController::showPicturesNear(int page)
{
    // A page's picture is decoded only while it can come into view (the page shown and its two
    // neighbours), and at the screen's own density (3 MiB each at twice the window's size). The pages
    // are files of the application itself, never a theme's.
    const QSize pixels = QSize(MainScreen::kWidth, MainScreen::kHeight) * devicePixelRatioF();
    // For page 2 this keeps pictures 1, 2 and 3 and frees the others. The null tests matter
    // because this runs on every scroll step: a loaded picture is not decoded again.
    for (int i = 0; i < m_pages.size(); ++i) {
        QLabel *label = m_pages.at(i);
        const bool near = qAbs(i - page) <= 1;
        if (near && label->pixmap().isNull())
            label->setPixmap(Image::builtinImageUncached(QStringLiteral("ll-%1-568h.jpg").arg(i + 1), pixels));
        else if (!near && !label->pixmap().isNull())
            label->setPixmap(QPixmap());
    }
}

void PreviewController::scrollViewDidScroll()
{
    const int page = pageForOffset(m_scroller->contentOffset().x(), m_scroller->width());
    m_currentPageIndex = page;
    showPicturesNear(page);
    // The last page brings up the login and register buttons, if they exist, and the inner pages
    // hide them. A page outside the range changes neither buttons nor dot.
    if (page == kPageCount - 1) {
        for (QWidget *b : { static_cast<QWidget *>(m_btnLogin.data()),
                 static_cast<QWidget *>(m_btnRegister.data()), static_cast<QWidget *>(m_btnMusicButton) }) {
            if (b)
                b->show();
        }
        pageChange(m_dots.at(4));
    } else if (page >= 0 && page < kPageCount - 1) {
        if (m_btnLogin)
            m_btnLogin->hide();
        if (m_btnRegister)
            m_btnRegister->hide();
        // The page with index 1 has no music button, in line with scrollViewDidEndDecelerating,
        // which starts no track for it.
        m_btnMusicButton->setVisible(page != 1);
        pageChange(m_dots.at(page));
    }
}

void PreviewController::scrollViewDidEndDecelerating()
{
    // A drag that springs back to the same page must not restart its track.
    if (m_currentPageIndex == m_prePageIndex)
        return;
    stopPreviewMusic();
    // Moving from page 0 to 1 only stops the music; moving on to 2 starts preview_3.
    if (m_currentPageIndex != 1)
        playPreviewMusicWithPageIndex(m_currentPageIndex);
    m_prePageIndex = m_currentPageIndex;
}

void PreviewController::scrollViewDidEndDragging(bool)
{
    const double w = m_scroller->width();
    // Here the division is cut, not rounded as in pageForOffset, so the finger must be lifted with
    // the last page fully reached: offsets from (kPageCount - 1) * w up to just below kPageCount *
    // w.
    if (w > 0 && int(m_scroller->contentOffset().x() / w) == kPageCount - 1) {
        // Without the two buttons this release simply closes the preview; otherwise it opens the
        // registration.
        if (m_hideRegisterAndLoginButton)
            onLoginClick();
        else
            onReigsterClick();
    }
}

void PreviewController::onLoginClick()
{
    stopPreviewMusic();
    m_currentPageIndex = 4;
    SoundPlay::sharedInstance()->setMusicScoreSign();
    removeViewAnimation();
    // Keeps a later return to the foreground from starting music behind the login screen;
    // refreshPreView reverses it.
    removeObserver();
}

void PreviewController::onReigsterClick()
{
    stopPreviewMusic();
    m_currentPageIndex = 4;
    // With no login entry screen registered, the action is skipped and the rest still runs.
    if (auto *entry = CurrentInstanceSlots::current<LoginEntryViewController>(Slot::LoginEntryViewController))
        entry->registerAction();
    SoundPlay::sharedInstance()->setMusicScoreSign();
    removeObserver();
}

void PreviewController::onExitClick()
{
    SoundPlay::sharedInstance()->setMusicScoreSign();
    removeViewAnimation();
}

void PreviewController::removeViewAnimation()
{
    // A flip about the vertical axis: the page narrows to its middle line and is gone.
    const QRect full = geometry();
    const QPointer<PreviewController> self(this);
    m_flipAnimation.start(
        kFlipMs,
        [self, full](double p) {
            if (!self)
                return;
            // With a full width of 320 and p = 0.75 the page is 80 wide and shifted by 120, so it
            // stays centred. The minimum of 1 keeps the width from reaching zero, and each step
            // also runs layoutPages through resizeEvent.
            const int w = qMax(1, int(full.width() * (1.0 - p)));
            self->setGeometry(full.x() + (full.width() - w) / 2, full.y(), w, full.height());
        },
        [self, full] {
            if (!self)
                return;
            // Hidden before the size is restored, so the full page does not flash up at the end,
            // and a later show finds it at its normal size.
            self->hide();
            self->setGeometry(full);
        });
}
