// The pictures that shapes, the drawing surface and the HTML renderer show,
// as they see them: looked up by name, null while not there yet. The shared
// image thread (TThreadGraphicPool) is the provider of the program; tests and
// off-screen renders may give another.
#pragma once

#include <QImage>
#include <QString>

class TQVPictureProvider {
public:
    virtual ~TQVPictureProvider() = default;

    // The picture called url_Filename (a file path, an http/https address or
    // a "data:image/png;base64," text), decoded as Format_ARGB32_Premultiplied.
    // A null image while it is not available: the provider then fetches it and
    // tells its listeners when it has arrived, so a later call finds it.
    // Main thread only.
    virtual QImage getGraphic(const QString& url_Filename) = 0;
    // True when the picture is decoded and kept (getGraphic gives it at once).
    virtual bool isValid(const QString& url_Filename) const = 0;
};
