#pragma once

#include <QList>
#include <QPointer>

#include "ui/FrameAnimation.h"
#include "ui/ViewController.h"

#include "ui/ImageButton.h"
class PagingScrollView;
class QLabel;

// The feature tour: five full-screen pages swiped one by one, a row of five dots, music per page when
// the music setting is on, and on the last page the login and register buttons. Shown once after the
// first sign-in (without the buttons) and from the login entry screen (with them). GUI thread only.
class PreviewController : public ViewController
{
    Q_OBJECT
public:
    static constexpr int kPageCount = 5;
    static constexpr int kFlipMs = 800;
    static constexpr int kDotMoveMs = 300;

    explicit PreviewController(const QString &nibName = QStringLiteral("PreviewFunction"));
    ~PreviewController() override;

    // The live tour, if any.
    static PreviewController *current();

    void viewDidLoad() override;

    bool hideRegisterAndLoginButton() const { return m_hideRegisterAndLoginButton; }
    void setHideRegisterAndLoginButton(bool hide) { m_hideRegisterAndLoginButton = hide; }
    int currentPageIndex() const { return m_currentPageIndex; }
    void setCurrentPageIndex(int index) { m_currentPageIndex = index; }
    int prePageIndex() const { return m_prePageIndex; }
    void setPrePageIndex(int index) { m_prePageIndex = index; }
    int addObserverCount() const { return m_addObserverCount; }

    PagingScrollView *scroller() const { return m_scroller; }
    ImageButton *btnLogin() const { return m_btnLogin; }
    ImageButton *btnRegister() const { return m_btnRegister; }
    ImageButton *btnExit() const { return m_btnExit; }
    ImageButton *btnMusicButton() const { return m_btnMusicButton; }
    QLabel *pageHighlighted() const { return m_pageHighlighted; }
    const QList<QLabel *> &pageDots() const { return m_dots; }
    const QList<QLabel *> &pages() const { return m_pages; }

    void addObserver();
    void removeObserver();
    // The application went to the background (true) or came back (false), while observed.
    void applicationBackgroundChanged(bool background);
    void refreshPreView();
    void stopPreviewMusic();
    void playPreviewMusicWithPageIndex(int index);
    void refreshMusicButton();
    static bool getPreviewCommitMusicStatus();
    static void setPreviewCommitMusicStatus(bool on);

    void onExitClick();
    void onLoginClick();
    void onReigsterClick();
    void musicButtonClick();
    void onHideButton();
    void removeViewAnimation();
    void pageChange(QLabel *dot);

    void scrollViewDidScroll();
    void scrollViewDidEndDecelerating();
    void scrollViewDidEndDragging(bool willDecelerate);
    // Answered and left empty: the observation above carries the music instead.
    void playMusic() { }
    void stopMusic() { }

    // The page number a content offset counts as: (x + 160) / width, in whole pages.
    static int pageForOffset(double offsetX, double width);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutPages();
    void showPicturesNear(int page);

    bool m_hideRegisterAndLoginButton = false;
    int m_currentPageIndex = 0;
    int m_prePageIndex = 0;
    int m_addObserverCount = 0;
    PagingScrollView *m_scroller = nullptr;
    QList<QLabel *> m_pages;
    QList<QLabel *> m_dots;
    QLabel *m_pageHighlighted = nullptr;
    QPointer<ImageButton> m_btnExit;
    QPointer<ImageButton> m_btnLogin;
    QPointer<ImageButton> m_btnRegister;
    ImageButton *m_btnMusicButton = nullptr;
    FrameAnimation m_dotAnimation;
    FrameAnimation m_flipAnimation;
};
