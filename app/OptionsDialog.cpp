/*
 * Builds and runs the conversion options dialog: a preset row, two columns of option groups inside
 * a scroll area, a problem line and OK/Cancel. showOptions writes a ConversionOptions into the
 * controls, options() reads one back, and each change of a control runs updateControls, which
 * greys what the format and size mode do not use, checks problem() to enable OK, and re-derives
 * the preset and layout boxes from the current options. State shared between these includes
 * m_carried (the fields without a control), the palette and lossless wishes kept across format
 * changes, m_showing (which silences updateControls during a bulk fill), and the preset texts that
 * options are compared against. On first show the dialog is sized to its screen; accept saves the
 * options and the font folder. optionsSummary turns options into a one-line text.
 */
#include "OptionsDialog.h"

#include "base/Settings.h"
#include "conversion/Layouts.h"
#include "conversion/NameTemplate.h"
#include "conversion/OptionsText.h"
#include "conversion/Presets.h"
#include "conversion/RunRequest.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace rw {

namespace {

// Returns the same pointer with its own type, so a widget can be created, named and stored in a
// single expression.
template <typename Widget> Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The formats written through the PNG writer, with its compression and palette.
bool paletteApplies(ImageFormat format)
{
    // Gates both the compression box and the palette box; ICO counts because its 256-pixel images
    // are written as PNGs.
    return format == ImageFormat::Png || format == ImageFormat::Ico;
}

// The formats that can be written with or without loss.
bool losslessApplies(ImageFormat format)
{
    // For any other format, the lossless box is greyed and shows a fixed answer instead of the
    // user's wish.
    return format == ImageFormat::WebP || format == ImageFormat::Avif;
}

void selectData(QComboBox* box, int value)
{
    // findData gives -1 when no item carries the value; qMax turns that into index 0. For example,
    // a stored format number that no item carries selects the first item, PNG, instead of leaving
    // the box empty.
    box->setCurrentIndex(qMax(0, box->findData(value)));
}

// Relative luminance and contrast ratio as the WCAG define them.
double luminance(const QColor& colour)
{
    auto linear = [](double channel) {
        // Turns an sRGB channel (0 to 1) into linear light: values up to 0.03928 scale linearly,
        // and higher values follow the 2.4 power curve.
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    // Weights the linear channels green heaviest and blue lightest; white comes to 1 and black to
    // 0.
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

double contrast(const QColor& one, const QColor& other)
{
    const double a = luminance(one);
    const double b = luminance(other);
    // Larger luminance over smaller, so the order of the two colours does not matter and the ratio
    // is at least 1; the 0.05 keeps the divisor above zero for black. White against black gives
    // 1.05 / 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// A red that reads on the window it stands on (4.5:1 at least): deep on a light window, light
// on a dark one, and pushed toward black or white where a mid-grey window needs it.
QColor errorColour(const QColor& window)
{
    // Checks whether black or white text stands out more on this window; a tie counts as dark
    // text.
    const bool darkText = contrast(window, Qt::black) >= contrast(window, Qt::white);
    const QColor end = darkText ? QColor(Qt::black) : QColor(Qt::white);
    const QColor red = darkText ? QColor(0xb0, 0x00, 0x20) : QColor(0xff, 0xb4, 0xab);
    QColor colour = red;
    // Each step blends the starting red toward the end colour by step/20, starting again from the
    // red each time rather than from the last blend. The loop stops at the first blend that
    // reaches 4.5:1, so a window that already gives the red enough contrast keeps the pure red. At
    // most 20 steps run, and the last one is the end colour itself.
    for (int step = 1; step <= 20 && contrast(colour, window) < 4.5; ++step) {
        const double t = step / 20.0;
        colour.setRgbF(float(red.redF() + (end.redF() - red.redF()) * t),
                       float(red.greenF() + (end.greenF() - red.greenF()) * t),
                       float(red.blueF() + (end.blueF() - red.blueF()) * t));
    }
    return colour;
}

// The colour a "#rrggbb" or "#rrggbbaa" text stands for; QColor would read eight digits as
// alpha first.
QColor shownColour(const QString& text)
{
    // A text that does not parse, or that parses to no colour, is shown as a white swatch.
    const std::optional<Background> parsed = backgroundColour(text);
    if (!parsed || !*parsed)
        return Qt::white;
    const Colour& colour = **parsed;
    // The RGB value and the alpha come from the parsed colour separately, so eight digits keep
    // their alpha last.
    QColor shown = QColor::fromRgb(colour.rgb);
    shown.setAlpha(colour.alpha);
    return shown;
}

} // namespace

// Holds the groups at their whole size, as the dialog's own layout would, up to a height
// limit: only a screen too small for them makes them scroll.
class GroupsScrollArea final : public QScrollArea
{
public:
    // updateGeometry makes the owning layout ask for the size hints again, which now reflect the
    // new limit.
    void setHeightLimit(int pixels)
    {
        m_limit = pixels;
        updateGeometry();
    }

    // Both hints come from the groups widget's own hints, passed through the height limit.
    QSize sizeHint() const override { return limited(widget()->sizeHint()); }
    QSize minimumSizeHint() const override { return limited(widget()->minimumSizeHint()); }

protected:
    // What the groups ask for changes with their texts; the dialog is told, as it would be
    // were they its own.
    bool viewportEvent(QEvent* event) override
    {
        // The groups widget's parent is the viewport, so its layout requests arrive here; passing
        // them on as a geometry change lets the dialog grow or shrink with the groups.
        if (event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::viewportEvent(event);
    }

private:
    QSize limited(QSize size) const
    {
        // When the groups are taller than the limit, the height becomes the limit, but never less
        // than four text lines. The width grows by one vertical scroll bar so the groups keep
        // their width beside it. For example, a limit of 40 with 16-pixel lines gives 64.
        if (size.height() > m_limit) {
            size.setHeight(std::max(m_limit, 4 * fontMetrics().height()));
            size.rwidth() +=
                style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
        }
        // The frame appears on both sides of both axes; with the NoFrame shape set in
        // buildControls this adds nothing.
        const int frame = 2 * frameWidth();
        return size + QSize(frame, frame);
    }

    // With no limit set, the hints are the groups' whole size.
    int m_limit = QWIDGETSIZE_MAX;
};

// The four pickers are stored as callables, and the rest of the dialog opens the colour, name,
// stylesheet and folder dialogs only through these members.
OptionsDialog::OptionsDialog(Settings& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings),
      m_pickColour([](const QColor& initial, QWidget* parent) {
          // The alpha channel is offered because a background may be translucent, which is kept as
          // "#rrggbbaa".
          return QColorDialog::getColor(initial, parent, QObject::tr("Background Colour"),
                                        QColorDialog::ShowAlphaChannel);
      }),
      m_askName([](const QString& suggestion, QWidget* parent) {
          bool ok = false;
          const QString name =
              QInputDialog::getText(parent, QObject::tr("Save Preset"), QObject::tr("Preset name:"),
                                    QLineEdit::Normal, suggestion, &ok);
          // A cancelled box returns an empty name, which savePresetAs takes as no save.
          return ok ? name : QString();
      }),
      m_pickStylesheet([](const QString& current, QWidget* parent) {
          return QFileDialog::getOpenFileName(
              parent, QObject::tr("Stylesheet"), current,
              QObject::tr("CSS stylesheets (*.css);;All files (*)"));
      }),
      m_pickFontFolder([](const QString& current, QWidget* parent) {
          return QFileDialog::getExistingDirectory(parent, QObject::tr("Fonts Folder"), current);
      })
{
    setWindowTitle(tr("Conversion Options"));
    // The controls must exist before showOptions fills them; signals connected during the build
    // fire from here on but stop at m_showing.
    buildControls();
    Result<ConversionOptions> stored = readOptions(m_settings);
    // Stored options that cannot be read still fill the controls, with ConversionOptions defaults.
    showOptions(stored ? *stored : ConversionOptions{});
    // Set after showOptions because the font folder is not part of ConversionOptions. Its
    // textChanged then runs updateControls once more.
    m_fontFolder->setText(m_settings.text(Setting::FontFolder));
    // Lists the presets with none as base, so a preset is named only if the loaded options match
    // it.
    fillPresets({});
    // Options that cannot be read are shown as the defaults, and the user is told why.
    if (!stored)
        m_problem->setText(stored.reason());
}

void OptionsDialog::buildControls()
{
    auto* dialogLayout = new QVBoxLayout(this);

    auto* presetRow = new QHBoxLayout;
    presetRow->addWidget(new QLabel(tr("Preset:")));
    m_presets = named(new QComboBox, "presetComboBox");
    // Keeps the box wide enough for about 16 characters whatever the preset names are.
    m_presets->setMinimumContentsLength(16);
    m_presets->setToolTip(tr("Named sets of these options: choosing one sets them all."));
    presetRow->addWidget(m_presets, 1);
    m_savePreset = named(new QPushButton(tr("Save &As…")), "savePresetPushButton");
    m_savePreset->setToolTip(tr("Keep these options as a preset, under a name."));
    m_deletePreset = named(new QPushButton(tr("&Delete")), "deletePresetPushButton");
    m_deletePreset->setToolTip(tr("Delete the chosen preset."));
    presetRow->addWidget(m_savePreset);
    presetRow->addWidget(m_deletePreset);
    dialogLayout->addLayout(presetRow);

    // The groups, spaced as if they stood in the dialog's own layout, so that nothing moves
    // while they fit.
    auto* groups = named(new QWidget, "optionGroupsWidget");
    // Two columns: what every run uses, and what shapes the drawings and files them for a
    // platform. A screen too narrow for both has them one above the other.
    m_columns = new QBoxLayout(QBoxLayout::LeftToRight, groups);
    m_columns->setContentsMargins(0, 0, 0, 0);
    // Copies the dialog's spacing so the groups sit as they would in the dialog layout itself.
    m_columns->setSpacing(dialogLayout->spacing());
    auto* layout = new QVBoxLayout;
    auto* second = new QVBoxLayout;
    // "layout" is the first column and "second" the other; fitToScreen may later turn them into
    // one column above the other by changing m_columns' direction.
    for (QVBoxLayout* column : {layout, second}) {
        column->setSpacing(dialogLayout->spacing());
        m_columns->addLayout(column);
    }

    auto* formatBox = new QGroupBox(tr("Format"));
    auto* formatForm = new QFormLayout(formatBox);
    m_format = named(new QComboBox, "formatComboBox");
    for (const ImageFormat format : {ImageFormat::Png, ImageFormat::WebP, ImageFormat::Jpeg,
                                     ImageFormat::Ico, ImageFormat::Avif})
        m_format->addItem(formatName(format), int(format));
    m_format->setToolTip(tr("An ICO file holds every size of a file, up to 256 pixels a side."));
    formatForm->addRow(tr("For&mat:"), m_format);
    m_compression = named(new QComboBox, "pngCompressionComboBox");
    m_compression->addItem(tr("Fast"), int(PngCompression::Fast));
    m_compression->addItem(tr("Balanced"), int(PngCompression::Balanced));
    m_compression->addItem(tr("Smallest"), int(PngCompression::Smallest));
    m_compression->setToolTip(tr("Time spent making each PNG smaller; the pixels are the same. "
                                 "An ICO's 256-pixel images are PNGs too."));
    // Kept as a member because showFormatTexts renames it for ICO.
    m_compressionLabel = named(new QLabel(tr("PNG &compression:")), "pngCompressionLabel");
    m_compressionLabel->setBuddy(m_compression);
    formatForm->addRow(m_compressionLabel, m_compression);
    m_palette =
        named(new QCheckBox(tr("Palette (smaller, with fewer colo&urs)")), "paletteCheckBox");
    m_palette->setToolTip(tr("At most 256 colours: a much smaller file; smooth shading may show "
                             "steps."));
    formatForm->addRow(m_palette);
    auto* qualityRow = new QHBoxLayout;
    m_quality = named(new QSpinBox, "qualitySpinBox");
    // Quality runs from 0 to 100; it is enabled only for JPEG and for lossy WebP and AVIF.
    m_quality->setRange(0, 100);
    m_quality->setToolTip(
        tr("JPEG, and lossy WebP and AVIF: higher keeps more detail in a larger file."));
    m_lossless = named(new QCheckBox(tr("L&ossless")), "losslessCheckBox");
    m_lossless->setToolTip(
        tr("WebP and AVIF only: every pixel kept exactly; the quality does not apply."));
    qualityRow->addWidget(m_quality);
    qualityRow->addWidget(m_lossless);
    qualityRow->addStretch();
    // A row of two controls has no buddy of its own: the label's key goes to the quality.
    auto* qualityLabel = new QLabel(tr("&Quality:"));
    qualityLabel->setBuddy(m_quality);
    formatForm->addRow(qualityLabel, qualityRow);
    layout->addWidget(formatBox);

    // Sizes and names that platforms file images in, filled in one step; the boxes below
    // show what it filled and can change it.
    auto* layoutBox = named(new QGroupBox(tr("Layout")), "layoutGroupBox");
    auto* layoutRow = new QHBoxLayout(layoutBox);
    m_layout = named(new QComboBox, "layoutComboBox");
    // -1 is the data of "Custom"; showLayoutState uses -1 when no layout matches and finds this
    // item by it.
    m_layout->addItem(tr("Custom"), -1);
    for (const Layout layout : {Layout::IconTheme, Layout::Android, Layout::Apple})
        m_layout->addItem(layoutName(layout), int(layout));
    m_layout->setToolTip(tr("Fills the sizes and the file names below for icon themes "
                            "(48x48/apps/name.png), Android (drawable-hdpi/name.png) or iOS and "
                            "the web (name@2x.png)."));
    auto* layoutLabel = new QLabel(tr("Layout:"));
    layoutLabel->setBuddy(m_layout);
    layoutRow->addWidget(layoutLabel);
    layoutRow->addWidget(m_layout);
    m_baseSize = named(new QSpinBox, "baseSizeSpinBox");
    m_baseSize->setRange(SmallestBaseSize, LargestBaseSize);
    // Set before any signal is connected, so baseSizeChanged does not run during the build.
    m_baseSize->setValue(DefaultBaseSize);
    m_baseSize->setSuffix(QStringLiteral(" px"));
    m_baseSize->setToolTip(tr("Android: the size at 1x (mdpi); 1.5x, 2x, 3x and 4x follow."));
    auto* baseLabel = new QLabel(tr("&Base size:"));
    baseLabel->setBuddy(m_baseSize);
    layoutRow->addWidget(baseLabel);
    layoutRow->addWidget(m_baseSize);
    m_scalableCopy = named(new QCheckBox(tr("Copy into scalable/")), "scalableCopyCheckBox");
    m_scalableCopy->setToolTip(tr("An icon theme's scalable/apps/name.svg beside the sizes: the "
                                  "file name template's first folder becomes scalable."));
    layoutRow->addWidget(m_scalableCopy);
    layoutRow->addStretch();
    second->addWidget(layoutBox);

    auto* sizeBox = new QGroupBox(tr("Size"));
    auto* sizeForm = new QFormLayout(sizeBox);
    m_sizeMode = named(new QComboBox, "sizeModeComboBox");
    for (const auto& [text, mode] :
         {std::pair{tr("As drawn"), SizeMode::AsDrawn}, std::pair{tr("Scale"), SizeMode::Scale},
          std::pair{tr("Width (height follows)"), SizeMode::Width},
          std::pair{tr("Height (width follows)"), SizeMode::Height},
          std::pair{tr("Fit within width × height"), SizeMode::Fit},
          std::pair{tr("Resolution (DPI)"), SizeMode::Dpi},
          std::pair{tr("Several sizes"), SizeMode::Several}})
        m_sizeMode->addItem(text, int(mode));
    m_sizeMode->setToolTip(tr("How big each image is drawn."));
    sizeForm->addRow(tr("D&raw at:"), m_sizeMode);
    m_scale = named(new QDoubleSpinBox, "scaleDoubleSpinBox");
    // A scale from 0.1 % to 10000 % shown to one decimal; presetChosen allows for that rounding
    // when it compares presets.
    m_scale->setRange(0.1, 10000);
    m_scale->setDecimals(1);
    m_scale->setSuffix(QStringLiteral(" %"));
    m_scale->setToolTip(tr("The drawing's own size, times this."));
    sizeForm->addRow(tr("&Scale:"), m_scale);
    m_width = named(new QSpinBox, "widthSpinBox");
    // Width and height both allow 1 to 32767 pixels; other limits, such as an ICO's, are checked
    // by problem().
    m_width->setRange(1, 32767);
    m_width->setSuffix(QStringLiteral(" px"));
    m_width->setToolTip(tr("The image's width in pixels."));
    sizeForm->addRow(tr("&Width:"), m_width);
    m_height = named(new QSpinBox, "heightSpinBox");
    m_height->setRange(1, 32767);
    m_height->setSuffix(QStringLiteral(" px"));
    m_height->setToolTip(tr("The image's height in pixels."));
    sizeForm->addRow(tr("&Height:"), m_height);
    m_dpi = named(new QDoubleSpinBox, "dpiDoubleSpinBox");
    // The DPI spin box allows 1 to 9600 with one decimal.
    m_dpi->setRange(1, 9600);
    m_dpi->setDecimals(1);
    m_dpi->setToolTip(tr("Only drawings sized in physical units (mm, in, pt…) change; 96 draws "
                         "them as drawn."));
    sizeForm->addRow(tr("D&PI:"), m_dpi);
    m_sizes = named(new QLineEdit, "sizesLineEdit");
    m_sizes->setPlaceholderText(QStringLiteral("16, 24, 32, 48, 64, 128, 256  or  1x, 2x, 3x"));
    m_sizes->setToolTip(tr("One image for each: widths in pixels, or scale factors such as 2x."));
    sizeForm->addRow(tr("Si&zes:"), m_sizes);
    layout->addWidget(sizeBox);

    auto* namesBox = new QGroupBox(tr("File names"));
    auto* namesLayout = new QVBoxLayout(namesBox);
    m_customNames =
        named(new QCheckBox(tr("Name the PNG files &yourself:")), "customNamesCheckBox");
    m_customNames->setToolTip(tr("Otherwise each file is named after its drawing, with its size "
                                 "when there are several."));
    m_template = named(new QLineEdit, "fileNameTemplateLineEdit");
    namesLayout->addWidget(m_customNames);
    namesLayout->addWidget(m_template);
    layout->addWidget(namesBox);

    auto* backgroundBox = new QGroupBox(tr("Background"));
    auto* backgroundRow = new QHBoxLayout(backgroundBox);
    m_transparent = named(new QRadioButton(tr("&Transparent")), "transparentRadioButton");
    // Both radio buttons share a parent, so they exclude each other; m_coloured's toggle is the
    // one wired to updateControls.
    m_coloured = named(new QRadioButton(tr("Co&lour:")), "colourRadioButton");
    // Its text and swatch are filled in by updateControls from m_colour.
    m_colourButton = named(new QPushButton, "colourPushButton");
    m_transparent->setToolTip(
        tr("What the drawing leaves uncovered stays see-through (white in a JPEG)."));
    m_coloured->setToolTip(tr("What the drawing leaves uncovered is filled with a colour."));
    m_colourButton->setToolTip(tr("Choose the background colour."));
    backgroundRow->addWidget(m_transparent);
    backgroundRow->addWidget(m_coloured);
    backgroundRow->addWidget(m_colourButton);
    backgroundRow->addStretch();
    layout->addWidget(backgroundBox);

    auto* drawingBox = new QGroupBox(tr("Element and style"));
    auto* drawingForm = new QFormLayout(drawingBox);
    m_elementId = named(new QLineEdit, "elementIdLineEdit");
    m_elementId->setPlaceholderText(tr("the whole drawing"));
    m_elementId->setToolTip(tr("Only the element with this id is drawn, at its own bounds: one "
                               "icon of an icon sheet. A drawing without it fails."));
    drawingForm->addRow(tr("Element &id:"), m_elementId);
    auto* stylesheetRow = new QHBoxLayout;
    m_stylesheet = named(new QLineEdit, "stylesheetLineEdit");
    m_stylesheet->setPlaceholderText(tr("none"));
    m_stylesheet->setToolTip(tr("A CSS file applied to every drawing, e.g. to recolour icons."));
    m_stylesheetButton = named(new QPushButton(QStringLiteral("…")), "stylesheetPushButton");
    m_stylesheetButton->setToolTip(tr("Choose the stylesheet file."));
    m_stylesheetButton->setAccessibleName(tr("Choose the stylesheet"));
    stylesheetRow->addWidget(m_stylesheet, 1);
    stylesheetRow->addWidget(m_stylesheetButton);
    auto* stylesheetLabel = new QLabel(tr("Stylesheet:"));
    stylesheetLabel->setBuddy(m_stylesheet);
    drawingForm->addRow(stylesheetLabel, stylesheetRow);
    auto* colourRow = new QHBoxLayout;
    // When checked, options() passes the colour in m_currentColour; when clear, no current colour
    // is passed.
    m_useCurrentColour = named(new QCheckBox(tr("Curre&nt colour:")), "currentColourCheckBox");
    m_useCurrentColour->setToolTip(
        tr("What the drawings paint in currentColor (monochrome icons) takes this colour."));
    m_currentColourButton = named(new QPushButton, "currentColourPushButton");
    m_currentColourButton->setToolTip(tr("Choose the current colour."));
    colourRow->addWidget(m_useCurrentColour);
    colourRow->addWidget(m_currentColourButton);
    colourRow->addStretch();
    drawingForm->addRow(colourRow);
    // Not a conversion option: a setting of this machine, as the fonts are its own.
    auto* fontsRow = new QHBoxLayout;
    // Read through fontFolderText and saved by accept apart from the conversion options.
    m_fontFolder = named(new QLineEdit, "fontFolderLineEdit");
    m_fontFolder->setPlaceholderText(tr("the system's fonts only"));
    m_fontFolder->setToolTip(tr("A folder of fonts the drawings' text is drawn with, besides the "
                                "system's."));
    m_fontFolderButton = named(new QPushButton(QStringLiteral("…")), "fontFolderPushButton");
    m_fontFolderButton->setToolTip(tr("Choose the fonts folder."));
    m_fontFolderButton->setAccessibleName(tr("Choose the fonts folder"));
    fontsRow->addWidget(m_fontFolder, 1);
    fontsRow->addWidget(m_fontFolderButton);
    auto* fontsLabel = new QLabel(tr("Fonts folder:"));
    fontsLabel->setBuddy(m_fontFolder);
    drawingForm->addRow(fontsLabel, fontsRow);
    second->addWidget(drawingBox);
    auto* canvasBox = new QGroupBox(tr("Canvas"));
    auto* canvasForm = new QFormLayout(canvasBox);
    m_trim = named(new QCheckBox(tr("Trim the edges where nothing is drawn")), "trimCheckBox");
    m_trim->setToolTip(tr("Takes off see-through edges (or edges of the background colour); "
                          "a width or height then applies to what is left."));
    canvasForm->addRow(m_trim);
    m_square = named(new QCheckBox(tr("Centre on a square can&vas")), "squareCheckBox");
    m_square->setToolTip(tr("The shorter side is filled out; with a width N the image is N × N. "
                            "An ICO's sizes are always square."));
    canvasForm->addRow(m_square);
    m_margin = named(new QLineEdit, "marginLineEdit");
    m_margin->setToolTip(tr("Added on every side once the image has its size: pixels (8), or a "
                            "percentage of the longer side (10%)."));
    canvasForm->addRow(tr("Mar&gin:"), m_margin);
    second->addWidget(canvasBox);

    auto* otherForm = new QFormLayout;
    m_existing = named(new QComboBox, "existingComboBox");
    m_existing->addItem(tr("Replace it"), int(ExistingPng::Replace));
    m_existing->addItem(tr("Skip the file"), int(ExistingPng::Skip));
    m_existing->addItem(tr("Keep both (name (2).png)"), int(ExistingPng::KeepBoth));
    m_existing->addItem(tr("Replace only when the drawing is newer"), int(ExistingPng::Newer));
    m_existing->setToolTip(tr("What happens when the output folder has a file of that name."));
    // Kept as a member because showFormatTexts rewords it for formats other than PNG.
    m_existingLabel = named(new QLabel(tr("When the PNG already &exists:")), "existingLabel");
    m_existingLabel->setBuddy(m_existing);
    otherForm->addRow(m_existingLabel, m_existing);
    layout->addLayout(otherForm);
    m_keepTree = named(new QCheckBox(tr("&Keep the folder tree below the chosen output folder")),
                       "keepTreeCheckBox");
    m_keepTree->setToolTip(
        tr("Files from sub-folders of an added folder go to the same sub-folders there."));
    m_openFolder =
        named(new QCheckBox(tr("When a run ends, open the output &folder")), "openFolderCheckBox");
    m_openFolder->setToolTip(tr("Shows the converted files in the file manager."));
    layout->addWidget(m_keepTree);
    layout->addWidget(m_openFolder);
    // The stretches push each column's groups to the top when the two columns differ in height.
    layout->addStretch();
    second->addStretch();

    m_scroll = named(new GroupsScrollArea, "optionGroupsScrollArea");
    m_scroll->setFrameShape(QFrame::NoFrame);
    // A resizable widget takes the viewport's width, so the groups widen with the dialog.
    m_scroll->setWidgetResizable(true);
    // The scroll area takes no focus, so Tab moves straight between the controls inside it.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidget(groups);
    dialogLayout->addWidget(m_scroll, 1);
    // A control reached by Tab or by its key is scrolled into view.
    connect(qApp, &QApplication::focusChanged, this, [this, groups](QWidget*, QWidget* now) {
        if (now && groups->isAncestorOf(now))
            m_scroll->ensureWidgetVisible(now);
    });

    m_problem = named(new QLabel, "problemLabel");
    m_problem->setWordWrap(true);
    // Colours the problem text for the current palette; changeEvent repeats this when the palette
    // changes.
    showProblemColour();
    dialogLayout->addWidget(m_problem);

    m_buttons = named(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel),
                      "dialogButtonBox");
    dialogLayout->addWidget(m_buttons);

    // accepted goes to the overridden accept, which refuses while problem() has a reason.
    connect(m_buttons, &QDialogButtonBox::accepted, this, &OptionsDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &OptionsDialog::reject);
    connect(m_colourButton, &QPushButton::clicked, this, &OptionsDialog::pickColour);
    connect(m_currentColourButton, &QPushButton::clicked, this, &OptionsDialog::pickCurrentColour);
    connect(m_stylesheetButton, &QPushButton::clicked, this, &OptionsDialog::pickStylesheet);
    // An empty answer (a cancelled dialog) leaves the folder as it was.
    connect(m_fontFolderButton, &QPushButton::clicked, this, [this] {
        const QString chosen = m_pickFontFolder(m_fontFolder->text(), this);
        if (!chosen.isEmpty())
            m_fontFolder->setText(chosen);
    });
    connect(m_savePreset, &QPushButton::clicked, this, &OptionsDialog::savePresetAs);
    connect(m_deletePreset, &QPushButton::clicked, this, &OptionsDialog::deleteChosenPreset);
    // currentIndexChanged also fires for programmatic changes, but fillPresets and showPresetState
    // make theirs under a QSignalBlocker, so only the user's choices reach presetChosen.
    connect(m_presets, &QComboBox::currentIndexChanged, this, &OptionsDialog::presetChosen);
    // Choosing a preset marked "(modified)" again takes its values back.
    connect(m_presets, &QComboBox::activated, this, [this](int index) {
        // activated also fires when the chosen item is already current, which currentIndexChanged
        // does not. The check passes only when the item's text is not its plain name, meaning it
        // shows "(modified)". After a real change of index, presetChosen has already reset the
        // text, so the preset is not loaded twice.
        if (index > 0 && m_presets->itemText(index) != chosenPreset())
            presetChosen(index);
    });
    // One handler for every control: all state is re-derived from the controls in updateControls.
    auto changed = [this] { updateControls(); };
    connect(m_format, &QComboBox::currentIndexChanged, this, changed);
    // An ICO's sides are bounded.
    connect(m_width, &QSpinBox::valueChanged, this, changed);
    connect(m_height, &QSpinBox::valueChanged, this, changed);
    // The wish is recorded only while the format has a palette. Blocked sets in updateControls
    // never get here. A palette chosen for PNG is therefore checked again when PNG comes back
    // after JPEG.
    connect(m_palette, &QCheckBox::toggled, this, [this](bool on) {
        if (paletteApplies(ImageFormat(m_format->currentData().toInt())))
            m_wantPalette = on;
        updateControls();
    });
    // Same as the palette: the lossless wish changes only through a user toggle under WebP or
    // AVIF.
    connect(m_lossless, &QCheckBox::toggled, this, [this](bool on) {
        if (losslessApplies(ImageFormat(m_format->currentData().toInt())))
            m_wantLossless = on;
        updateControls();
    });
    connect(m_sizeMode, &QComboBox::currentIndexChanged, this, changed);
    connect(m_sizes, &QLineEdit::textChanged, this, changed);
    connect(m_customNames, &QCheckBox::toggled, this, changed);
    connect(m_template, &QLineEdit::textChanged, this, changed);
    connect(m_coloured, &QRadioButton::toggled, this, changed);
    connect(m_elementId, &QLineEdit::textChanged, this, changed);
    connect(m_stylesheet, &QLineEdit::textChanged, this, changed);
    connect(m_fontFolder, &QLineEdit::textChanged, this, changed);
    connect(m_useCurrentColour, &QCheckBox::toggled, this, changed);
    // Every other value counts for the preset box.
    connect(m_compression, &QComboBox::currentIndexChanged, this, changed);
    connect(m_quality, &QSpinBox::valueChanged, this, changed);
    connect(m_scale, &QDoubleSpinBox::valueChanged, this, changed);
    connect(m_dpi, &QDoubleSpinBox::valueChanged, this, changed);
    connect(m_existing, &QComboBox::currentIndexChanged, this, changed);
    connect(m_keepTree, &QCheckBox::toggled, this, changed);
    connect(m_trim, &QCheckBox::toggled, this, changed);
    connect(m_square, &QCheckBox::toggled, this, changed);
    connect(m_margin, &QLineEdit::textChanged, this, changed);
    connect(m_openFolder, &QCheckBox::toggled, this, changed);
    connect(m_scalableCopy, &QCheckBox::toggled, this, changed);
    // activated, not currentIndexChanged, so showLayoutState's own selections never apply a
    // layout.
    connect(m_layout, &QComboBox::activated, this, &OptionsDialog::layoutChosen);
    // Blocked inside showLayoutState, so only the user's edits reach baseSizeChanged.
    connect(m_baseSize, &QSpinBox::valueChanged, this, &OptionsDialog::baseSizeChanged);
}

void OptionsDialog::showEvent(QShowEvent* event)
{
    // Spontaneous show events come from the window system, such as restoring from a minimised
    // state. The fit runs only once, on the first show the program asks for, so later shows keep
    // the size the user gave.
    if (!event->spontaneous() && !m_fitted) {
        m_fitted = true;
        fitToScreen();
    }
    // Centred over the window, within the screen, at the size just given.
    QDialog::showEvent(event);
}

void OptionsDialog::fitToScreen()
{
    // The owner's screen is used, since the dialog is centred over the owner and must fit where it
    // opens.
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    const QScreen* screen = owner ? owner->screen() : this->screen();
    if (!screen)
        return;
    // The window manager's frame is not known before the dialog is mapped: the owner's is the
    // best guess.
    QSize frame(0, 0);
    // The owner's frame size (outer geometry minus client geometry) is taken only while it is
    // shown; otherwise no frame is allowed for.
    if (owner && owner->isVisible())
        frame = owner->frameGeometry().size() - owner->geometry().size();
    const QSize room = screen->availableGeometry().size() - frame;
    // Always tries the two columns side by side first; activate makes the next sizeHint reflect
    // the direction just set.
    m_columns->setDirection(QBoxLayout::LeftToRight);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_columns->activate();
    // If the side-by-side hint is wider than the room, for example 1100 pixels on a 1000-pixel
    // screen, the columns are stacked.
    if (sizeHint().width() > room.width()) {
        m_columns->setDirection(QBoxLayout::TopToBottom);
        // One column is as wide as its widest group; the vertical bar's own width is allowed
        // for, and a bar across for the pixels it rounds away would only take room.
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_columns->activate();
    }
    // The groups get what the presets, the reason and the buttons leave of the screen.
    m_scroll->setHeightLimit(QWIDGETSIZE_MAX);
    const int others = sizeHint().height() - m_scroll->sizeHint().height();
    m_scroll->setHeightLimit(room.height() - others);
    // Re-activated so the sizeHint below includes the new limit.
    layout()->activate();
    QSize size = sizeHint();
    // The word-wrapped problem label makes the layout height-for-width, so the height is taken at
    // the chosen width.
    if (layout()->hasHeightForWidth())
        size.setHeight(layout()->totalHeightForWidth(size.width()));
    // Kept within the room, then raised to the minimum hint: if the two conflict, the minimum
    // wins.
    resize(size.boundedTo(room).expandedTo(minimumSizeHint()));
}

void OptionsDialog::showProblemColour()
{
    QPalette palette = m_problem->palette();
    // The red is derived from the dialog's own window colour, not from the label's.
    palette.setColor(QPalette::WindowText, errorColour(this->palette().color(QPalette::Window)));
    m_problem->setPalette(palette);
}

void OptionsDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // m_problem is checked because a palette change can arrive before buildControls has created
    // the label.
    if (event->type() == QEvent::PaletteChange && m_problem)
        showProblemColour();
}

ConversionOptions OptionsDialog::options() const
{
    // Starts from the options last shown, so any field without a control keeps its value through a
    // round trip.
    ConversionOptions options = m_carried;
    options.sizeMode = SizeMode(m_sizeMode->currentData().toInt());
    options.scalePercent = m_scale->value();
    options.width = m_width->value();
    options.height = m_height->value();
    options.dpi = m_dpi->value();
    // The sizes are parsed from the trimmed text; an empty text gives an empty list.
    options.sizes = SizeList(m_sizes->text().trimmed());
    // An empty template means automatic names, so an unchecked box always sends empty.
    options.fileNames = m_customNames->isChecked() ? m_template->text() : QString();
    options.background.reset();
    // m_colour may have no parse; then a default Background is sent, which still counts as
    // coloured.
    if (m_coloured->isChecked())
        options.background = backgroundColour(m_colour).value_or(Background());
    options.existing = ExistingPng(m_existing->currentData().toInt());
    options.keepFolderTree = m_keepTree->isChecked();
    options.openOutputFolder = m_openFolder->isChecked();
    options.format = ImageFormat(m_format->currentData().toInt());
    options.compression = PngCompression(m_compression->currentData().toInt());
    // A palette only where the format has one: greyed, it is not asked for.
    options.palette = m_wantPalette && paletteApplies(options.format);
    options.quality = m_quality->value();
    // Unlike the palette, lossless is the remembered wish whatever the format.
    options.lossless = m_wantLossless;
    // An id the reader refuses is kept as typed, for problem() to name.
    options.elementId = elementIdFromText(m_elementId->text()).value_or(m_elementId->text());
    QString stylesheet = m_stylesheet->text().trimmed();
    // Only the "~/" form is expanded, into the home path; other text is passed on as typed.
    if (stylesheet.startsWith(QLatin1String("~/")))
        stylesheet = QDir::homePath() + stylesheet.mid(1);
    options.stylesheet = stylesheet;
    options.colour =
        m_useCurrentColour->isChecked() ? colourFromText(m_currentColour) : std::optional<Colour>();
    options.trim = m_trim->isChecked();
    options.square = m_square->isChecked();
    // A margin that does not read is told by problem(); none is asked for meanwhile.
    options.margin = marginFromText(m_margin->text()).value_or(Margin{});
    options.scalableCopy = m_scalableCopy->isChecked();
    return options;
}

void OptionsDialog::showOptions(const ConversionOptions& options)
{
    // Every setter below emits a signal that runs updateControls. m_showing makes those calls
    // return early, so half-filled controls are never read back. One full update runs at the end.
    m_showing = true;
    // Stored first, because options() copies it before reading the controls.
    m_carried = options;
    m_scalableCopy->setChecked(options.scalableCopy);
    selectData(m_sizeMode, int(options.sizeMode));
    m_scale->setValue(options.scalePercent);
    m_width->setValue(options.width);
    m_height->setValue(options.height);
    m_dpi->setValue(options.dpi);
    m_sizes->setText(options.sizes.text());
    m_customNames->setChecked(!options.fileNames.isEmpty());
    m_template->setText(options.fileNames);
    // m_colour is replaced only when a background is given, so a transparent set keeps the last
    // colour on the button.
    if (options.background)
        m_colour = options.background->name();
    m_coloured->setChecked(options.background.has_value());
    m_transparent->setChecked(!options.background);
    selectData(m_existing, int(options.existing));
    m_keepTree->setChecked(options.keepFolderTree);
    m_openFolder->setChecked(options.openOutputFolder);
    selectData(m_format, int(options.format));
    selectData(m_compression, int(options.compression));
    // The wishes are set directly; updateControls then shows them in the boxes as far as the
    // format allows.
    m_wantPalette = options.palette;
    m_quality->setValue(options.quality);
    m_wantLossless = options.lossless;
    m_elementId->setText(options.elementId);
    m_stylesheet->setText(options.stylesheet);
    if (options.colour)
        m_currentColour = options.colour->name();
    m_useCurrentColour->setChecked(options.colour.has_value());
    m_trim->setChecked(options.trim);
    m_square->setChecked(options.square);
    m_margin->setText(marginText(options.margin));
    m_showing = false;
    updateControls();
}

QString OptionsDialog::problem() const
{
    // An empty text in the settings means the automatic names; here it is a name left out.
    if (m_customNames->isChecked() && m_template->text().isEmpty())
        return checkTemplate({}, {}).reason();
    // The margin is read from the raw text, because options() turns an unreadable margin into no
    // margin.
    if (!marginFromText(m_margin->text()))
        return tr("Margin: \"%1\" is not pixels from 0 to %2 or a percentage from 0% to %3% "
                  "such as 10%.")
            .arg(m_margin->text())
            .arg(LargestMarginPixels)
            .arg(LargestMarginPercent);
    const ConversionOptions now = options();
    // fontFolderText has already expanded "~/", so "~/fonts" passes the absolute-path check.
    if (const QString fonts = fontFolderText(); !fonts.isEmpty()) {
        if (!QDir::isAbsolutePath(fonts))
            return tr("Fonts folder: give the whole path of the folder, from /.");
        if (const Status there = checkFontFolder(FilePath::fromText(fonts)); !there)
            return tr("Fonts folder: %1").arg(there.reason());
    }
    // The fields of their own are named: their words say what is wrong with a file or an id.
    if (const Status id = checkElementId(now.elementId); !id)
        return tr("Element id: %1").arg(id.reason());
    if (!now.stylesheet.isEmpty()) {
        if (!QDir::isAbsolutePath(now.stylesheet))
            return tr("Stylesheet: give the whole path of the file, from /.");
        if (const Result<QByteArray> read = readStylesheet(now.stylesheet); !read)
            return tr("Stylesheet: %1").arg(read.reason());
    }
    // Anything not covered above is left to checkOptions; problem() returns the first reason
    // found.
    return checkOptions(now).reason();
}

void OptionsDialog::updateControls()
{
    // Returns during a showOptions fill; showOptions calls this once it is done.
    if (m_showing)
        return;
    // Only what the format uses can be set.
    const auto format = ImageFormat(m_format->currentData().toInt());
    // Compression and palette apply only to PNG and ICO.
    m_compression->setEnabled(paletteApplies(format));
    m_palette->setEnabled(paletteApplies(format));
    m_lossless->setEnabled(losslessApplies(format));
    {
        // A greyed box says what the format does: a PNG is lossless, a JPEG is not.
        const QSignalBlocker quietPalette(m_palette);
        const QSignalBlocker quietLossless(m_lossless);
        // These checks are set under blockers, so they neither change the wishes nor start another
        // update. A greyed lossless box shows checked for PNG and ICO and clear for JPEG.
        m_palette->setChecked(m_wantPalette && paletteApplies(format));
        m_lossless->setChecked(losslessApplies(format) ? m_wantLossless
                                                       : format != ImageFormat::Jpeg);
    }
    // Quality applies to JPEG, and to WebP or AVIF only while lossless is not wished.
    m_quality->setEnabled(format == ImageFormat::Jpeg ||
                          (losslessApplies(format) && !m_wantLossless));
    showFormatTexts(format);
    const auto mode = SizeMode(m_sizeMode->currentData().toInt());
    // Each size field is enabled only in its own mode; Fit enables both width and height.
    m_scale->setEnabled(mode == SizeMode::Scale);
    m_width->setEnabled(mode == SizeMode::Width || mode == SizeMode::Fit);
    m_height->setEnabled(mode == SizeMode::Height || mode == SizeMode::Fit);
    m_dpi->setEnabled(mode == SizeMode::Dpi);
    m_sizes->setEnabled(mode == SizeMode::Several);
    // Without names of their own, the field shows the names the sizes give.
    m_template->setEnabled(m_customNames->isChecked());
    if (!m_customNames->isChecked()) {
        const QSignalBlocker quiet(m_template);
        // With the box clear, options() has empty file names, so automaticTemplate works from the
        // automatic case. The blocker stops this text from calling updateControls again.
        m_template->setText(automaticTemplate(options()));
    }
    m_colourButton->setEnabled(m_coloured->isChecked());
    // The button shows the colour text and a 16-pixel swatch of it; the same pixmap is refilled
    // for the current-colour button.
    m_colourButton->setText(m_colour);
    QPixmap swatch(16, 16);
    swatch.fill(shownColour(m_colour));
    m_colourButton->setIcon(swatch);
    m_currentColourButton->setEnabled(m_useCurrentColour->isChecked());
    m_currentColourButton->setText(m_currentColour);
    swatch.fill(shownColour(m_currentColour));
    m_currentColourButton->setIcon(swatch);

    const QString why = problem();
    m_problem->setText(why);
    // OK is enabled only when there is no problem; the text also replaces any earlier message,
    // such as a preset that could not be read.
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(why.isEmpty());
    // Preset and layout state are derived last, from the controls as they now stand.
    showPresetState();
    showLayoutState();
}

void OptionsDialog::showLayoutState()
{
    // A layout counts as shown when applying it to the current options changes nothing.
    const ConversionOptions now = options();
    // Android's sizes start at their base size, whichever was chosen when they were filled.
    int base = m_baseSize->value();
    // When the first size is a width, it is the base. For example, Android sizes filled from 48
    // compare with base 48 even if the spin box now says another value; when they match, the spin
    // box is set back to 48.
    if (const auto& entries = now.sizes.entries();
        entries && entries->first().kind == SizeEntry::Width)
        base = entries->first().width;
    int shown = -1;
    for (const Layout layout : {Layout::IconTheme, Layout::Android, Layout::Apple})
        if (withLayout(now, layout, base) == now)
            shown = int(layout);
    m_layoutShown = shown;
    // The blockers stop these selections from running layoutChosen or baseSizeChanged.
    const QSignalBlocker quiet(m_layout);
    const QSignalBlocker quietBase(m_baseSize);
    if (shown == int(Layout::Android))
        m_baseSize->setValue(base);
    m_layout->setCurrentIndex(qMax(0, m_layout->findData(shown)));
    m_baseSize->setEnabled(shown == int(Layout::Android));
}

void OptionsDialog::layoutChosen(int index)
{
    const int chosen = m_layout->itemData(index).toInt();
    // "Custom" applies nothing; the box is redrawn from the options, so it may jump back to a
    // layout they still match.
    if (chosen < 0) {
        showLayoutState();
        return;
    }
    // showOptions ends in updateControls, which runs showLayoutState on the result.
    showOptions(withLayout(options(), Layout(chosen), m_baseSize->value()));
}

void OptionsDialog::baseSizeChanged()
{
    // The base size is the Android layout's: its sizes follow it while they are the layout's.
    if (m_layoutShown == int(Layout::Android))
        showOptions(withLayout(options(), Layout::Android, m_baseSize->value()));
}

void OptionsDialog::showFormatTexts(ImageFormat format)
{
    const bool png = format == ImageFormat::Png;
    // For formats other than PNG the wording says image files.
    m_customNames->setText(png ? tr("Name the PNG files &yourself:")
                               : tr("Name the image files &yourself:"));
    m_template->setToolTip(png ? tr("{name} is the file's name without its extension; {width}, "
                                    "{height} and {scale} are the PNG's size.")
                               : tr("{name} is the file's name without its extension; {width}, "
                                    "{height} and {scale} are the image's size."));
    m_existingLabel->setText(png ? tr("When the PNG already &exists:")
                                 : tr("When the image already &exists:"));
    // The "Keep both" item names the chosen format's extension.
    m_existing->setItemText(m_existing->findData(int(ExistingPng::KeepBoth)),
                            tr("Keep both (name (2).%1)").arg(formatExtension(format)));
    m_compressionLabel->setText(format == ImageFormat::Ico ? tr("PNG &compression (256 px images):")
                                                           : tr("PNG &compression:"));
}

QString OptionsDialog::chosenPreset() const
{
    // The item data holds the plain name ("(none)" holds an empty one), so "(modified)" in the
    // text never reaches callers.
    return m_presets->currentData().toString();
}

void OptionsDialog::showPresetState()
{
    // Options that match a preset name it, however they came to match; the preset they came
    // from is kept first.
    const QString now = optionsText(options());
    QString matching;
    // The current base is tried first, so when two presets hold the same values, the one chosen
    // keeps its name.
    if (!m_presetBase.isEmpty() && m_presetTexts.value(m_presetBase) == now)
        matching = m_presetBase;
    // Index 0 is "(none)" and is skipped; a preset that could not be read has no text and never
    // matches.
    for (int index = 1; matching.isEmpty() && index < m_presets->count(); ++index) {
        const QString name = m_presets->itemData(index).toString();
        if (m_presetTexts.value(name) == now)
            matching = name;
    }
    if (!matching.isEmpty())
        m_presetBase = matching;

    const QSignalBlocker quiet(m_presets);
    // All names are reset to plain first, so at most one item shows "(modified)".
    for (int index = 1; index < m_presets->count(); ++index)
        m_presets->setItemText(index, m_presets->itemData(index).toString());
    const int base = m_presetBase.isEmpty() ? 0 : qMax(0, m_presets->findData(m_presetBase));
    // With no match, the base stays selected and is marked. For example, raising the quality under
    // "Icons" shows "Icons (modified)"; setting it back shows "Icons".
    if (base > 0 && matching.isEmpty())
        m_presets->setItemText(base, tr("%1 (modified)").arg(m_presetBase));
    m_presets->setCurrentIndex(base);
    // Only a real preset can be deleted.
    m_deletePreset->setEnabled(base > 0);
}

void OptionsDialog::pickColour()
{
    const QColor chosen = m_pickColour(shownColour(m_colour), this);
    // An invalid colour means the picker was cancelled.
    if (!chosen.isValid())
        return;
    // rgb() carries an alpha byte; the mask keeps the RGB only, and the alpha is passed on its
    // own, so the text can keep alpha last. Picking a colour also selects the coloured background.
    m_colour = Colour{chosen.rgb() & 0xffffffu, quint8(chosen.alpha())}.name();
    m_coloured->setChecked(true);
    updateControls();
}

void OptionsDialog::pickCurrentColour()
{
    const QColor chosen = m_pickColour(shownColour(m_currentColour), this);
    if (!chosen.isValid())
        return;
    // As for the background: the alpha is kept apart, and the current colour is switched on.
    m_currentColour = Colour{chosen.rgb() & 0xffffffu, quint8(chosen.alpha())}.name();
    m_useCurrentColour->setChecked(true);
    updateControls();
}

QString OptionsDialog::fontFolderText() const
{
    // The line edit keeps what was typed; problem() and accept get the trimmed text with "~/"
    // expanded.
    QString folder = m_fontFolder->text().trimmed();
    if (folder.startsWith(QLatin1String("~/")))
        folder = QDir::homePath() + folder.mid(1);
    return folder;
}

void OptionsDialog::pickStylesheet()
{
    const QString chosen = m_pickStylesheet(m_stylesheet->text(), this);
    if (!chosen.isEmpty())
        m_stylesheet->setText(chosen);
}

void OptionsDialog::fillPresets(const QString& current)
{
    {
        // The list is rebuilt under a blocker so that clearing and adding do not run presetChosen.
        const QSignalBlocker quiet(m_presets);
        m_presets->clear();
        m_presetTexts.clear();
        m_presets->addItem(tr("(none)"), QString());
        for (const QString& name : presetNames(m_settings)) {
            m_presets->addItem(name, name);
            // A preset that cannot be read matches nothing.
            if (const Result<ConversionOptions> values = preset(m_settings, name))
                m_presetTexts.insert(name, optionsText(*values));
        }
    }
    // The named preset becomes the base; showPresetState then selects it, or "(none)" for an empty
    // name.
    m_presetBase = current;
    showPresetState();
}

void OptionsDialog::savePresetAs()
{
    const QString suggestion = chosenPreset();
    // The current preset's name is offered, so saving over it needs no typing.
    const QString name = m_askName(suggestion, this).trimmed();
    if (name.isEmpty())
        return;
    if (Status saved = savePreset(m_settings, name, options()); !saved) {
        // The message stays only until the next updateControls replaces the problem text.
        m_problem->setText(saved.reason());
        return;
    }
    // The rebuilt list takes the new name as base, and the current options match it.
    fillPresets(name);
}

void OptionsDialog::presetChosen(int index)
{
    if (index <= 0) {
        // The options stay as they are: no preset's, unless they match one.
        m_presetBase.clear();
        showPresetState();
        return;
    }
    const QString name = m_presets->itemData(index).toString();
    const Result<ConversionOptions> chosen = preset(m_settings, name);
    if (!chosen) {
        // The controls keep their values; only the reason is shown.
        m_problem->setText(chosen.reason());
        return;
    }
    // The base is set before showOptions so that the showPresetState it runs prefers this preset.
    m_presetBase = name;
    showOptions(*chosen);
    // Compared from now on as the controls hold it (a scale shown to one decimal), so choosing
    // a preset never shows it modified.
    m_presetTexts.insert(name, optionsText(options()));
    showPresetState();
}

void OptionsDialog::deleteChosenPreset()
{
    // "(none)", at index 0, cannot be deleted.
    if (m_presets->currentIndex() <= 0)
        return;
    deletePreset(m_settings, chosenPreset());
    fillPresets({});
}

void OptionsDialog::accept()
{
    // The run would refuse what the dialog let through; say why here instead.
    if (const QString why = problem(); !why.isEmpty()) {
        m_problem->setText(why);
        return;
    }
    // Saved only after problem() finds nothing.
    saveOptions(m_settings, options());
    // Written only once it differs, as the keys added after the first settings files are.
    if (const QString fonts = fontFolderText(); fonts != m_settings.text(Setting::FontFolder))
        m_settings.save(Setting::FontFolder, fonts);
    QDialog::accept();
}

QString optionsSummary(const ConversionOptions& options)
{
    // Six significant digits without trailing zeros: 150.0 gives "150" and 12.5 gives "12.5".
    const auto number = [](double value) { return QString::number(value, 'g', 6); };
    QStringList parts;
    // The defaults add nothing: drawn size, balanced compression, replacing existing files, and no
    // palette. For example, width 256 with a PNG that keeps the folder tree gives "256 px wide ·
    // keep folder tree".
    switch (options.sizeMode) {
    case SizeMode::AsDrawn:
        break;
    case SizeMode::Scale:
        parts << QStringLiteral("%1 %").arg(number(options.scalePercent));
        break;
    case SizeMode::Width:
        parts << QStringLiteral("%1 px wide").arg(options.width);
        break;
    case SizeMode::Height:
        parts << QStringLiteral("%1 px high").arg(options.height);
        break;
    case SizeMode::Fit:
        parts << QStringLiteral("within %1 × %2 px").arg(options.width).arg(options.height);
        break;
    case SizeMode::Dpi:
        parts << QStringLiteral("%1 DPI").arg(number(options.dpi));
        break;
    case SizeMode::Several: {
        // Widths read as pixels; scale factors carry their own "x".
        const QString sizes = options.sizes.text().simplified();
        // simplified collapses the spacing; a text with an "x", such as "1x, 2x", is shown as it
        // is, while "16, 32" becomes "16, 32 px".
        parts << (sizes.contains(u'x', Qt::CaseInsensitive) ? sizes
                                                            : sizes + QStringLiteral(" px"));
        break;
    }
    }
    switch (options.format) {
    case ImageFormat::Png:
    case ImageFormat::Ico:
        // PNG is not named because it is the default format; ICO is.
        if (options.format == ImageFormat::Ico)
            parts << QStringLiteral("ICO");
        if (options.compression == PngCompression::Fast)
            parts << QStringLiteral("fast compression");
        else if (options.compression == PngCompression::Smallest)
            parts << QStringLiteral("smallest compression");
        if (options.palette)
            parts << QStringLiteral("palette");
        break;
    case ImageFormat::WebP:
    case ImageFormat::Avif:
        // A lossless WebP or AVIF is shown by the format name alone; otherwise the quality follows
        // the name.
        parts << (options.lossless ? formatName(options.format)
                                   : QStringLiteral("%1 quality %2")
                                         .arg(formatName(options.format))
                                         .arg(options.quality));
        break;
    case ImageFormat::Jpeg:
        parts << QStringLiteral("JPEG quality %1").arg(options.quality);
        break;
    }
    if (!options.fileNames.isEmpty())
        parts << QStringLiteral("named %1").arg(options.fileNames);
    if (options.background)
        parts << options.background->name();
    if (options.existing == ExistingPng::Skip)
        parts << QStringLiteral("skip existing");
    else if (options.existing == ExistingPng::KeepBoth)
        parts << QStringLiteral("keep both");
    else if (options.existing == ExistingPng::Newer)
        parts << QStringLiteral("only newer drawings");
    if (options.keepFolderTree)
        parts << QStringLiteral("keep folder tree");
    if (options.openOutputFolder)
        parts << QStringLiteral("open folder");
    if (!options.elementId.isEmpty())
        parts << QStringLiteral("element #%1").arg(options.elementId);
    // Only the stylesheet's file name is shown, not its folder.
    if (!options.stylesheet.isEmpty())
        parts << QFileInfo(options.stylesheet).fileName();
    if (options.colour)
        parts << QStringLiteral("colour %1").arg(options.colour->name());
    if (options.scalableCopy)
        parts << QStringLiteral("copy into scalable/");
    return parts.join(QStringLiteral(" · "));
}

} // namespace rw
