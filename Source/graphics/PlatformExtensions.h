// Services of the desktop the graphics layer does not offer: installed font
// families, running programs, exact font metrics of a text, and opening an
// address with the desktop's opener. One process-wide instance; of the four
// operations the HTML layout uses the text metrics, the others are offered to
// the application.
#pragma once

#include "qvTypes.h"

#include <QFont>
#include <QString>
#include <QStringList>
#include <memory>

class TPlatformExtensions : public TObject {
public:
    // Adds each installed font family to FontList, skipping a name equal,
    // without regard to case, to the last entry of the list.
    virtual void GetSystemFonts(QStringList& FontList) = 0;
    // Adds the executable file name of each running process, in process-id
    // order; nothing when the process table cannot be read.
    virtual void GetRunningAplications(QStringList& Applist) = 0;
    // For a non-empty Text: TextRect is the text's extent at the origin (advance
    // width by line height); Ascent and Descent are pixels above and below the
    // baseline; with internal leading I = Ascent + Descent - em height,
    // CapHeight = Ascent - I and XHeight = 0.7 x CapHeight. An empty Text
    // leaves all five outputs as they were.
    virtual void GetTextMetrics(const QString& Text, const QFont& Font, TRectF& TextRect, float& Ascent, float& Descent,
        float& CapHeight, float& XHeight)
        = 0;
    // Opens Url with the desktop's opener; only http, https and mailto
    // addresses are handed on, anything else is ignored.
    virtual void ShellOpen(const QString& Url) = 0;
};

// The process-wide instance (the Linux implementation); exists between the
// first InitPlatformExtensions and the matching last FinalPlatformExtensions.
// Start-up initialisation calls InitPlatformExtensions once, so the instance is
// there before main runs.
TPlatformExtensions* PlatformExtensionsInstance();
// Counted: only the first call creates the instance.
void InitPlatformExtensions();
// Counted: only the call matching the first InitPlatformExtensions frees it.
void FinalPlatformExtensions();

// Made by this platform's implementation (Source/graphics/PlatformExtensions_linux.cpp).
std::unique_ptr<TPlatformExtensions> CreatePlatformExtensions();
