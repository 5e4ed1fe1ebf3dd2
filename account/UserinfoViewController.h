#pragma once

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QStringList>

#include <memory>

#include "account/UserinfoPassValueDelegate.h"
#include "models/UserBaseInfo.h"
#include "ui/ActionSheet.h"
#include "ui/PickerBind.h"
#include "ui/ViewController.h"

class AspectImageView;
class MoreCell;
class QScrollArea;
class UserBL;

// The page's container: a grouped list over the themed background.
class UserinfoView : public QWidget
{
    Q_OBJECT
public:
    explicit UserinfoView(QWidget *parent = nullptr);
    QScrollArea *userinfoTableview() const { return m_table; }
    QWidget *content() const { return m_content; }
    // Takes the current theme's tile for the background pattern.
    void refreshBackground();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QScrollArea *m_table = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_background = nullptr;
};

// The signed-in user's own profile: avatar, name, sex, birthday, region and signature. Each row opens
// its editor; the avatar changes from the album (or camera) and shows large over the window. GUI thread only.
class UserinfoViewController : public ViewController,
                               public UserinfoPassValueDelegate,
                               public PickerBindDelegete,
                               public ActionSheetDelegate
{
    Q_OBJECT
public:
    enum Row { AvatarRow, NameRow, SexRow, BirthdayRow, RegionRow, SignatureRow, RowCount };
    static constexpr int kBadgeTag = 10010;
    static const QString kUploadKey;

    UserinfoViewController();
    ~UserinfoViewController() override;

    void viewDidLoad() override;

    // The profile the page shows and changes (shared with whoever handed it over).
    UserBaseInfoPtr userinfo() const { return m_userinfo; }
    void setUserinfo(const UserBaseInfoPtr &userinfo);
    void setUserBL(std::shared_ptr<UserBL> bl) { m_userBL = std::move(bl); }

    // UserinfoPassValueDelegate
    void modifyNickname(const QString &nickname) override;
    void modifySex(int sex) override;
    void modifyBirthday(const QString &birthday) override;
    void modifyProvince(const QString &province) override;
    void modifyCity(const QString &city) override;
    void modifySignature(const QString &signature) override;

    // PickerBindDelegete
    void pickerBindshowActionSheet(ActionSheet *sheet) override;
    void pickerBindReturnModifyString(const QString &text) override;
    // ActionSheetDelegate (the avatar sheet)
    void actionSheetDidDismissWithButtonIndex(ActionSheet *sheet, int buttonIndex) override;

    void reloadData();
    void didSelectRow(Row row);
    void onClickImage();
    void takePicture();
    void selectPictureFromPhoto();
    // A picture came from the picker: shown at once, uploaded, the previous one back on failure.
    void imagePicked(const QImage &image);
    void commitBirthday(const QString &birthday);

    MoreCell *cell(Row row) const { return m_cells.value(row); }
    int rowHeight(Row row) const;
    AspectImageView *userHeadImageView() const { return m_userHeadImageView; }
    bool bigImageHaveDownloaded() const { return m_bigImageHaveDownloaded; }
    PickerBind *pickerBind() { return &m_pickerBind; }

    // The birthday row's text and the cake's x for a "yyyy-MM-dd" birthday (the text as it is when it
    // has no three parts).
    static QString birthdayText(const QString &birthday, int *cakeX = nullptr);
    // The home location of a number without its last two characters ("" when too short or unknown).
    static QString regionFallback(const QString &number);
    // The picture's file name from its URL, only when it is a plain name ("" otherwise), so that a
    // server's URL can never name a file outside the picture folder.
    static QString getimageNameFromUrl(const QString &url);
    static QString themeIconDir();
    static QPixmap getImageFromLocalCacheWithUrl(const QString &url);
    static int convertToInt(const QString &text);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildTable();
    void layoutTable();
    void fillCell(Row row, MoreCell *cell);
    void fillAvatar(MoreCell *cell);
    void loadLargeImage();
    void downLoadHeadImage(const QString &url);
    void showAvatarSheet();
    void goBack();

    UserBaseInfoPtr m_userinfo;
    std::shared_ptr<UserBL> m_userBL;
    PickerBind m_pickerBind;
    UserinfoView *m_userinfoView = nullptr;
    const QStringList m_section0List { QStringLiteral("头像"), QStringLiteral("名字") };
    const QStringList m_section1List { QStringLiteral("性别"), QStringLiteral("生日"), QStringLiteral("地区"),
        QStringLiteral("签名") };
    QList<MoreCell *> m_cells;
    QPixmap m_head;
    AspectImageView *m_userHeadImageView = nullptr;
    bool m_bigImageHaveDownloaded = false;
    QPointer<ActionSheet> m_avatarSheet;
};
