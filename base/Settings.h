#pragma once

#include "platform/Result.h"

#include <QString>

namespace rw {

class SettingsStore;

inline const QString SettingsApplication = QStringLiteral("Quenvail");
inline const QString SettingsSection = QStringLiteral("Rasterwell");

enum class Setting
{
    OutputFolder,   // key Text1, after the folder box of the original form
    ToChosenFolder, // key Option1
    BesideSource,   // key Option2
    Extension,
    LastFolder,
    LastFolderDot,
    Snapshot,
    Converter,           // the converter program to use instead of the one on PATH
    ConverterTimeLimit,  // seconds one file may take before its converter is stopped
    Converters,          // files converted at once; empty for one per processor core
    Renderer,            // "librsvg" draws SVG files in render workers; "ImageMagick" sends
                         // every file through convert
    RendererMemoryLimit, // MiB of address space one render worker may use
    ThumbnailCacheLimit, // MiB the thumbnails kept on disk may take
    SyncImages,          // True: each image reaches the disk before it takes its name
    FontFolder,          // a folder of fonts the drawings are drawn with too; empty for none
    // The conversion options, read at the start of each run.
    SizeMode,         // AsDrawn, Scale, Width, Height, Fit, DPI or Several
    ScalePercent,     // Scale: percent of the drawn size
    SizeWidth,        // Width and Fit: pixels
    SizeHeight,       // Height and Fit: pixels
    SizeDpi,          // DPI: dots per inch, 96 draws as drawn
    Sizes,            // Several: widths in pixels ("16, 32") or scale factors ("1x, 2x")
    FileNames,        // the name template; empty for the automatic one
    Background,       // "transparent" or "#rrggbb"
    ExistingPng,      // "replace", "skip", "keep both" or "newer"
    KeepFolderTree,   // True: mirror the sources' sub-folders below the chosen folder
    OpenOutputFolder, // True: show the output folder when a run ends
    Format,           // png, webp, jpeg, ico or avif
    PngCompression,   // fast, balanced or smallest: PNG files and the PNG entries of an ICO
    Palette,          // True: 8-bit palette with alpha (PNG and ICO)
    Quality,          // 0 to 100: JPEG, and WebP and AVIF when not lossless
    Lossless,         // True: WebP and AVIF without loss
    ElementId,        // the id of the one element drawn; empty for the whole drawing
    Stylesheet,       // a CSS file applied to each drawing as a user stylesheet; empty for none
    Colour,           // the drawings' currentColor ("#rrggbb" or a CSS name); empty for theirs
    Trim,             // True: edges with nothing drawn (or only the background) taken off
    Margin,           // pixels ("8") or a percentage of the longer side ("10%") on every side
    Square,           // True: each image centred on a square canvas
    ScalableCopy,     // True: each drawing also copied into scalable/ (icon themes)
    Presets,          // one line per preset: "Name: Key=value; Key=value"
    WindowGeometry,   // the window's size and place when it last closed (Qt's own form)
};

// The key under which a setting is stored.
QString settingKey(Setting setting);
// The text a reader gets when the key is absent. OutputFolder's default is the desktop folder
// (or, without one, the pictures or home folder), which only the caller knows.
QString settingDefault(Setting setting);

// "True", "False" or a number (0 is false); anything else fails as a type mismatch.
Result<bool> parseBoolean(const QString& text);
QString booleanText(bool value);

// Typed access to the settings store; every write goes to the store at once.
class Settings
{
public:
    explicit Settings(SettingsStore& store) : m_store(store) {}

    QString text(Setting setting) const;
    QString text(Setting setting, const QString& defaultText) const;
    Result<bool> boolean(Setting setting) const;
    // A whole decimal number; anything else fails as a type mismatch.
    Result<int> number(Setting setting) const;

    void save(Setting setting, const QString& text);
    void saveBoolean(Setting setting, bool value);

private:
    SettingsStore& m_store;
};

} // namespace rw
