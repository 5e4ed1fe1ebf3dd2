#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include "platform/gui/ImagePicker.h"

namespace platform {

// Records what the app asked the picker to show; tests answer with the picture they want.
class FakeImagePicker : public ImagePicker
{
public:
    struct Presentation
    {
        QPointer<QWidget> host;
        Source source;
        bool allowsEditing;
    };

    bool isSourceTypeAvailable(Source source) const override
    {
        return source == Source::Camera ? m_camera : m_library;
    }
    void present(QWidget *host, Source source, bool allowsEditing, Picked picked) override;

    void setAvailable(bool library, bool camera)
    {
        m_library = library;
        m_camera = camera;
    }
    const QList<Presentation> &presentations() const { return m_presentations; }
    // Ends the open presentation with this picture (a null one cancels); false when none is open.
    bool finish(const QImage &image);

private:
    bool m_library = true;
    bool m_camera = false;
    QList<Presentation> m_presentations;
    Picked m_pending;
};

} // namespace platform
