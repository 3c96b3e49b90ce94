#pragma once

#include "conversion/ConversionOptions.h"

#include <QColor>
#include <QDialog>
#include <QHash>

#include <functional>

class QCheckBox;
class QBoxLayout;
class QComboBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace rw {

class GroupsScrollArea;
class Settings;

// "Conversion Options": the format of the images and how it is written, how big they are
// drawn, how they are named, their background, one element of each drawing and its style,
// what happens to PNGs already there, the folder tree and the output folder at the end, and
// named presets of all of these. Shows the options as stored; OK saves them (refused, with the
// reason shown, while they could not be used), Cancel leaves them. Presets are saved and
// deleted at once, whatever the dialog ends with. The preset box names the preset the options
// match, "(modified)" once they no longer do. On a screen too small for it the groups scroll;
// the presets, the reason OK is refused and OK/Cancel stay in view.
class OptionsDialog final : public QDialog
{
    Q_OBJECT

public:
    // The colour chosen from initial, or an invalid colour when the person cancels.
    using ColourPicker = std::function<QColor(const QColor& initial, QWidget* parent)>;
    // The name a preset is saved under, or the empty text when the person cancels.
    using NamePrompt = std::function<QString(const QString& suggestion, QWidget* parent)>;
    // The stylesheet file (or fonts folder) chosen, starting from current, or the empty text when
    // the person cancels.
    using FilePicker = std::function<QString(const QString& current, QWidget* parent)>;

    explicit OptionsDialog(Settings& settings, QWidget* parent = nullptr);

    // For tests, which have no person to pick a colour or type a name.
    void setColourPicker(ColourPicker picker) { m_pickColour = std::move(picker); }
    void setNamePrompt(NamePrompt prompt) { m_askName = std::move(prompt); }
    void setStylesheetPicker(FilePicker picker) { m_pickStylesheet = std::move(picker); }
    void setFontFolderPicker(FilePicker picker) { m_pickFontFolder = std::move(picker); }

    // The options the controls hold now; a box the format greys keeps what was asked for.
    ConversionOptions options() const;
    void showOptions(const ConversionOptions& options);
    // Why OK is refused now; empty when the options can be used.
    QString problem() const;

    void accept() override;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fitToScreen();
    void showProblemColour();
    void showFormatTexts(ImageFormat format);
    void showPresetState();
    // The layout the options are filled in now, in the layout box, or "Custom".
    void showLayoutState();
    void layoutChosen(int index);
    void baseSizeChanged();
    void buildControls();
    void updateControls();
    void pickColour();
    void pickCurrentColour();
    void pickStylesheet();
    QString fontFolderText() const; // as typed, ~/ made whole
    void savePresetAs();
    void presetChosen(int index);
    void deleteChosenPreset();
    void fillPresets(const QString& current);
    QString chosenPreset() const;

    Settings& m_settings;
    ColourPicker m_pickColour;
    NamePrompt m_askName;
    FilePicker m_pickStylesheet;
    FilePicker m_pickFontFolder;
    QString m_colour = QStringLiteral("#ffffff");
    QString m_currentColour = QStringLiteral("#000000");
    bool m_showing = false;
    bool m_fitted = false;
    // What the person asked for with boxes a format may grey out: shown unticked where the
    // format cannot have them, and ticked again when it can.
    bool m_wantPalette = false;
    bool m_wantLossless = true;
    // What the options hold that no control shows (a layout sets it), kept as it came.
    ConversionOptions m_carried;
    // The layout box's entry when the options last changed: -1 for none.
    int m_layoutShown = -1;
    // The preset the options came from, to say "(modified)" against; empty for none.
    QString m_presetBase;
    // Each preset's options as text, to find the one the options match.
    QHash<QString, QString> m_presetTexts;

    QComboBox* m_format = nullptr;
    QComboBox* m_compression = nullptr;
    QCheckBox* m_palette = nullptr;
    QSpinBox* m_quality = nullptr;
    QCheckBox* m_lossless = nullptr;
    QComboBox* m_sizeMode = nullptr;
    QDoubleSpinBox* m_scale = nullptr;
    QSpinBox* m_width = nullptr;
    QSpinBox* m_height = nullptr;
    QDoubleSpinBox* m_dpi = nullptr;
    QLineEdit* m_sizes = nullptr;
    QCheckBox* m_customNames = nullptr;
    QLineEdit* m_template = nullptr;
    QRadioButton* m_transparent = nullptr;
    QRadioButton* m_coloured = nullptr;
    QPushButton* m_colourButton = nullptr;
    QLineEdit* m_elementId = nullptr;
    QLineEdit* m_stylesheet = nullptr;
    QPushButton* m_stylesheetButton = nullptr;
    QLineEdit* m_fontFolder = nullptr; // a setting of its own, not a conversion option
    QPushButton* m_fontFolderButton = nullptr;
    QCheckBox* m_useCurrentColour = nullptr;
    QPushButton* m_currentColourButton = nullptr;
    QComboBox* m_existing = nullptr;
    QCheckBox* m_trim = nullptr;
    QLineEdit* m_margin = nullptr;
    QCheckBox* m_square = nullptr;
    QCheckBox* m_keepTree = nullptr;
    QCheckBox* m_openFolder = nullptr;
    QComboBox* m_layout = nullptr;
    QSpinBox* m_baseSize = nullptr;
    QCheckBox* m_scalableCopy = nullptr;
    QComboBox* m_presets = nullptr;
    QPushButton* m_savePreset = nullptr;
    QPushButton* m_deletePreset = nullptr;
    QLabel* m_problem = nullptr;
    QLabel* m_compressionLabel = nullptr;
    QLabel* m_existingLabel = nullptr;
    GroupsScrollArea* m_scroll = nullptr;
    QBoxLayout* m_columns = nullptr; // side by side, or one above the other on a narrow screen
    QDialogButtonBox* m_buttons = nullptr;
};

// The options that differ from the defaults, in a few words for the window's status bar:
// "48, 96, 192 px · #ffffff · keep both". Empty when every option has its default.
QString optionsSummary(const ConversionOptions& options);

} // namespace rw
