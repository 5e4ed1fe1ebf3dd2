/*
 * Runs the navigation stack with page logging and dresses its screens: bar buttons, titles,
 * backgrounds, cell badges and empty-list tips. Pictures are looked up by name, and observers of
 * the theme-change notification look the same names up again, so live widgets take a new theme
 * without being rebuilt. Bar helpers write into the screen's navigation item and then emit
 * navigationItemChanged. Badges and tips are not kept in fields; they are found again among a
 * parent's direct children by a tag property.
 */
#include "shell/NavigationController.h"

#include <QEvent>
#include <QLabel>

#include "platform/Analytics.h"
#include "platform/NotificationCenter.h"
#include "ui/Image.h"
#include "ui/ParentFrame.h"
#include "ui/PlainTextLabels.h"
#include "ui/ThemeConfigManager.h"

namespace {

const char *kTagProperty = "voxlinViewTag";
const QString kThemeChange = QStringLiteral("nfThemePackChange004");

// The tag is a dynamic property, so viewWithTag finds the widget later without anyone holding a
// pointer to it.
void setTag(QWidget *w, int tag)
{
    w->setProperty(kTagProperty, tag);
}

void applyButtonPictures(ImageButton *button, const QString &normal, const QString &highlighted)
{
    button->setBackgroundImages(Image::imageNamed(normal), Image::imageNamed(highlighted));
    // The button takes the pictures of a theme applied while it lives; the names are read at the change,
    // so a later restyle (the done style) is what follows.
    button->setProperty("themedNormal", normal);
    button->setProperty("themedHighlighted", highlighted);
    // The names above are stored before this check, so restyling a button changes what its
    // existing observer loads, while the flag keeps it to one observer however often it is
    // restyled.
    if (button->property("followsTheme").toBool())
        return;
    button->setProperty("followsTheme", true);
    platform::NotificationCenter::defaultCenter()->addObserver(
        button, kThemeChange, [button](const platform::Notification &) {
            button->setBackgroundImages(Image::imageNamed(button->property("themedNormal").toString()),
                Image::imageNamed(button->property("themedHighlighted").toString()));
        });
}

// Keeps a background child covering its screen below the bar's height, as the screen's size changes.
class WallSizer : public QObject
{
public:
    // The wall is the sizer's parent, so the sizer is deleted with it, and Qt then drops the event
    // filter from the screen.
    WallSizer(QWidget *screen, QWidget *wall)
        : QObject(wall)
        , m_wall(wall)
    {
        screen->installEventFilter(this);
        // Sizes the wall at once, since a screen that already has its final size may send no
        // further resize event.
        place(screen);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            place(static_cast<QWidget *>(watched));
        // False lets the screen handle its own resize as well; true would swallow the event.
        return false;
    }

private:
    void place(QWidget *screen)
    {
        // A 320 by 480 screen gives a wall at y 44 that is 436 high; a screen shorter than 44
        // gives height 0 instead of a negative one.
        m_wall->setGeometry(0, 44, screen->width(), qMax(0, screen->height() - 44));
    }
    QWidget *m_wall;
};

ImageButton *makeButton(const QSize &size, NavigationController::Action action)
{
    auto *button = new ImageButton;
    button->setFixedSize(size);
    // An empty action is left unconnected, because calling an empty std::function throws. With the
    // button as context, the connection ends when the button is destroyed.
    if (action)
        QObject::connect(button, &ImageButton::clicked, button, [action] { action(); });
    return button;
}

// The nib names whose push sends no analytics event; their page views are still logged.
bool isRegistrationStep(const QString &nib)
{
    return nib == QLatin1String("RegistController") || nib == QLatin1String("RegisterSecondStepViewController")
        || nib == QLatin1String("RegisterThirdStepViewController");
}

} // namespace

NavigationController::NavigationController(ViewController *root, QWidget *parent)
    : NavigationStack(nullptr, parent)
{
    // The callback captures this, which is why the destructor removes the observer.
    platform::NotificationCenter::defaultCenter()->addObserver(this, kThemeChange,
                                                               [this](const platform::Notification &) {
                                                                   initNavigationBar();
                                                               });
    initNavigationBar();
    // The base is constructed with a null root and the root is pushed here, so the first screen
    // passes through this class's push and is logged like later ones.
    if (root)
        pushViewController(root, false);
}

NavigationController::~NavigationController()
{
    platform::NotificationCenter::defaultCenter()->removeObserver(this);
}

// Called at construction and again at each theme change, loading the picture anew under the same
// name.
void NavigationController::initNavigationBar()
{
    // The taller bar picture of the current system generation; no shadow line under it.
    navigationBar()->setBackgroundImage(Image::imageNamed(QStringLiteral("public_nav_bg_64.png")));
}

void NavigationController::pushViewController(ViewController *controller, bool animated)
{
    if (!controller)
        return;
    const QString nib = controller->nibName();
    if (!isRegistrationStep(nib))
        platform::Analytics::instance()->event(nib);
    // Paired with endLogPageView in popViewController, which uses the same nib name.
    platform::Analytics::instance()->beginLogPageView(nib);
    NavigationStack::pushViewController(controller, animated);
}

ViewController *NavigationController::popViewController(bool)
{
    // Always animated, whatever the caller asked.
    ViewController *popped = popTop(true);
    // Null means nothing was popped, so no page view is ended.
    if (popped)
        platform::Analytics::instance()->endLogPageView(popped->nibName());
    return popped;
}

QStringList NavigationController::barPictureNames()
{
    return { QStringLiteral("public_nav_back_bg_n.png"), QStringLiteral("public_nav_back_bg_h.png"),
        QStringLiteral("public_nav_done_bg_n.png"), QStringLiteral("public_nav_done_bg_h.png"),
        QStringLiteral("public_nav_bg_64.png") };
}

// Replaces the whole list of left items with one back button and returns it, so the caller can
// adjust it further.
ImageButton *NavigationController::setNavigationLeftButton(ViewController *screen, Action action)
{
    auto *button = makeButton(QSize(53, 44), std::move(action));
    applyButtonPictures(button, QStringLiteral("public_nav_back_bg_n.png"), QStringLiteral("public_nav_back_bg_h.png"));
    screen->navigationItem().leftItems = {button};
    emit screen->navigationItemChanged();
    return button;
}

void NavigationController::setNavigationTitle(ViewController *screen, const QString &title)
{
    auto *label = new QLabel(title);
    PlainTextLabels::apply(label);
    label->setFixedSize(101, 26);
    QFont font = label->font();
    font.setBold(true);
    font.setPixelSize(17);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("background: transparent; color: white;"));
    setTag(label, kTagTitle);
    // The former title is released through the event loop and not deleted on the spot, as the bar
    // may still be showing it until navigationItemChanged is emitted below.
    if (screen->navigationItem().titleView)
        screen->navigationItem().titleView->deleteLater();
    screen->navigationItem().titleView = label;
    emit screen->navigationItemChanged();
}

ImageButton *NavigationController::setNavigationRightButton(ViewController *screen, const QString &text,
                                                            Action action)
{
    for (const auto &old : std::as_const(screen->navigationItem().rightItems)) {
        // Deferred deletion matters when the old button's own click handler calls this: the button
        // must survive until its signal has returned. An entry may be null.
        if (old)
            old->deleteLater();
    }
    screen->navigationItem().rightItems.clear();
    auto *button = makeButton(QSize(57, 32), std::move(action));
    applyButtonPictures(button, QStringLiteral("public_nav_done_bg_n.png"), QStringLiteral("public_nav_done_bg_h.png"));
    button->setText(text);
    auto *theme = ThemeConfigManager::sharedInstance();
    // The text colours are read only here; the button's theme observer swaps its pictures and
    // leaves the colours alone.
    const QColor normal = theme->themeColor(QStringLiteral("button_top_navigation_item_text_default_color"), Qt::white);
    const QColor pressed =
        theme->themeColor(QStringLiteral("button_top_navigation_item_text_highlight_color"), Qt::white);
    QFont font = button->font();
    font.setPixelSize(16);
    button->setFont(font);
    button->setTitleColor(normal);
    button->setHighlightedTitleColor(pressed);
    screen->navigationItem().rightItems = {button};
    emit screen->navigationItemChanged();
    return button;
}

// Same size as the back button, but with the "more" pictures and no text set; only the font is
// prepared for a caller that adds some.
ImageButton *NavigationController::setNavigationRightMoreButton(ViewController *screen, Action action)
{
    auto *button = makeButton(QSize(53, 44), std::move(action));
    applyButtonPictures(button, QStringLiteral("public_nav_more_n.png"), QStringLiteral("public_nav_more_h.png"));
    QFont font = button->font();
    font.setBold(true);
    font.setPixelSize(13);
    button->setFont(font);
    screen->navigationItem().rightItems = {button};
    emit screen->navigationItemChanged();
    return button;
}

void NavigationController::setUIViewControllerBg(ViewController *screen)
{
    // One wall per screen, however often a screen asks again (it does at every theme change).
    auto *wall
        = screen->findChild<QLabel *>(QStringLiteral("uiViewControllerBg"), Qt::FindDirectChildrenOnly);
    if (!wall) {
        wall = new QLabel(screen);
        wall->setObjectName(QStringLiteral("uiViewControllerBg"));
        wall->setScaledContents(true);
        // Clicks pass through the wall to the screen beneath.
        wall->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Not leaked: the sizer makes itself a child of the wall.
        new WallSizer(screen, wall);
        platform::NotificationCenter::defaultCenter()->addObserver(
            wall, kThemeChange, [wall](const platform::Notification &) {
                wall->setPixmap(Image::imageNamed(QStringLiteral("public_view_bg_wall.jpg")));
            });
    }
    wall->setPixmap(Image::imageNamed(QStringLiteral("public_view_bg_wall.jpg")));
    // Repeated on every call, so the wall goes back beneath the screen's other children. The
    // explicit show is needed because Qt does not show a child added to an already visible parent.
    wall->lower();
    wall->show();
}

void NavigationController::setPatternBackground(ViewController *screen)
{
    const auto paint = [screen] {
        QPalette palette = screen->palette();
        palette.setBrush(QPalette::Window, QBrush(Image::imageNamed(QStringLiteral("public_bg.jpg"))));
        screen->setPalette(palette);
        // Without auto-fill Qt would not paint the palette's Window brush on a plain child widget.
        screen->setAutoFillBackground(true);
    };
    paint();
    // Each call repaints, but only the first registers an observer; a second one would paint twice
    // for each theme change.
    if (screen->property("patternFollowsTheme").toBool())
        return;
    screen->setProperty("patternFollowsTheme", true);
    platform::NotificationCenter::defaultCenter()->addObserver(
        screen, kThemeChange, [paint](const platform::Notification &) { paint(); });
}

void NavigationController::reloadNavigationLeftButton(ViewController *screen)
{
    const auto &items = screen->navigationItem().leftItems;
    // Only the last item is considered, and an empty list or an item that is not an ImageButton is
    // left alone.
    if (auto *button = items.isEmpty() ? nullptr : qobject_cast<ImageButton *>(items.last().data()))
        applyButtonPictures(button, QStringLiteral("public_nav_back_bg_n.png"), QStringLiteral("public_nav_back_bg_h.png"));
}

void NavigationController::reloadNavigationRightButton(ViewController *screen)
{
    const auto &items = screen->navigationItem().rightItems;
    // Gives the last right item the "done" pictures whatever it had before. A "more" button would
    // turn into the done style and keep it at later theme changes, since the stored names are
    // replaced too.
    if (auto *button = items.isEmpty() ? nullptr : qobject_cast<ImageButton *>(items.last().data()))
        applyButtonPictures(button, QStringLiteral("public_nav_done_bg_n.png"), QStringLiteral("public_nav_done_bg_h.png"));
}

void NavigationController::setCellSelectedBackgroundView(QWidget *cell, int)
{
    cell->setAutoFillBackground(false);
    // The picture is only stored on the cell as a property; nothing is painted here. The int
    // argument is ignored.
    cell->setProperty("selectedBackground", Image::imageNamed(QStringLiteral("public_cell_select_no_corner.png")));
}

void NavigationController::setCellNewIconView(QWidget *cell)
{
    auto *badge = new QLabel(cell);
    badge->setPixmap(Image::imageNamed(QStringLiteral("public_cell_new_icon.png")));
    badge->setScaledContents(true);
    // A fixed place in the cell's coordinates: from x 249 to 288 and from y 12 to 33, whatever the
    // cell's width.
    badge->setGeometry(249, 12, 39, 21);
    setTag(badge, kTagView);
    badge->show();
}

void NavigationController::hideCellNewIconView(QWidget *cell)
{
    // Deleted at once, so a lookup made right afterwards no longer finds it; with deleteLater it
    // would remain a tagged child until the event loop ran.
    if (QWidget *badge = viewWithTag(cell, kTagView))
        delete badge;
}

void NavigationController::showNoDataTips(ViewController *screen, const QString &text)
{
    auto *tip = new QLabel(text.isNull() ? QString(QLatin1String("")) : text, screen);
    PlainTextLabels::apply(tip);
    tip->setGeometry(10, 120, 300, 20);
    tip->setAlignment(Qt::AlignCenter);
    QFont font = tip->font();
    font.setPixelSize(14);
    tip->setFont(font);
    tip->setStyleSheet(QStringLiteral("background: transparent; color: grey;"));
    // The same tag as the cell badge. The two stay apart because the lookup covers the direct
    // children of one parent only.
    setTag(tip, kTagView);
    tip->show();
}

// Does nothing when no tip is present, so a caller such as WebPageStates::finished needs no check
// of its own.
void NavigationController::hideNoDataTips(ViewController *screen)
{
    if (QWidget *tip = viewWithTag(screen, kTagView))
        delete tip;
}

// Returns the first direct child with the tag, or null. The tag must not be 0: a child without the
// property reads as 0 and would match.
QWidget *NavigationController::viewWithTag(QWidget *parent, int tag)
{
    const auto children = parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        if (child->property(kTagProperty).toInt() == tag)
            return child;
    }
    return nullptr;
}
