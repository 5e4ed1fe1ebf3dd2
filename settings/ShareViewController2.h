#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>

#include "ui/ViewController.h"
#include "ui/ZuAlertView.h"

class QVBoxLayout;

// "推荐Voxlin": the share targets (WeChat chat and moments, QQ, SMS, Sina and Tencent Weibo). Which
// WeChat rows show, and in which order, follows three switches of the server configuration, read once
// when the page loads. GUI thread only.
class ShareViewController2 : public ViewController, public ZuAlertViewDelegate
{
    Q_OBJECT
public:
    ShareViewController2();
    ~ShareViewController2() override;

    void viewDidLoad() override;
    void setIsPresent(bool present) { _isPresent = present; }
    bool isPresent() const { return _isPresent; }

    void setData();
    // The layout (0 to 4) of the switches F, C and T and its rows; -1 and no rows for any other
    // combination. maintenance: a moments tap shows the notice instead of sharing.
    static int layoutFor(int f, int c, int t, QStringList *rows, bool *maintenance);

    void goBack();
    void ShowShareSetting();
    void showFriendRecommendView();
    void goSinaShareWeb();
    void goSinaShareSDK();
    void sendWeixinShare(int scene);
    bool isWeiXinAvalable();
    int getWxShareScene() const { return _wxShareScene; }
    void didSelectRow(int row);

    void hideZuAlertViewIsChecked(ZuAlertView *alert, bool isChecked, int isSure) override;

    QStringList rowTitles() const { return _nsMutableArray; }
    int weiXinSharedState() const { return _weiXinSharedState; }
    bool maintenance() const { return weiXinSharedFriendCircleShowDialog; }
    QWidget *rowWidget(int row) const { return row >= 0 && row < m_rows.size() ? m_rows.at(row) : nullptr; }

private:
    void buildRows();
    void shareQQ();
    void pushWebShare(const QString &path);

    QStringList _nsMutableArray;
    int _weiXinSharedState = 0;
    bool weiXinSharedFriendCircleShowDialog = false;
    bool _isPresent = false;
    int _wxShareScene = 0;
    QVBoxLayout *m_list = nullptr;
    QList<QPointer<QWidget>> m_rows;
};
