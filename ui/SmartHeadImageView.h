#pragma once

#include <QPointer>

#include "ui/AspectImageView.h"
#include "ui/DimmedBackdrop.h"
#include "ui/FrameAnimation.h"

// A head picture that, when tapped, enlarges a copy of itself into a square as wide as a given view,
// over a black backdrop, and shrinks back on a tap on the enlarged picture.
class SmartHeadImageView : public AspectImageView
{
    Q_OBJECT

public:
    static constexpr int kAnimationMs = 250;

    // showInView null: the picture never enlarges.
    explicit SmartHeadImageView(QWidget *showInView, QWidget *parent = nullptr);

    void zoomInHeadImage();
    void zoomOutHeadImage();
    void useDefaultShaow();
    void useDefaultcornerRadius();

    bool animationIsTranslating() const { return m_animationIsTranslating; }
    DimmedBackdrop *maskView() const { return m_maskView; }
    AspectImageView *zoomImageView() const { return m_zoomImageView; }

private:
    void initElements();

    QPointer<QWidget> m_showInView;
    QPointer<DimmedBackdrop> m_maskView;
    QPointer<AspectImageView> m_zoomImageView;
    bool m_animationIsTranslating = false;
    FrameAnimation m_animation;
};
