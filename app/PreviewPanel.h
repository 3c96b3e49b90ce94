#pragma once

#include "conversion/ConversionOptions.h"

#include <QFrame>
#include <QHash>
#include <QImage>
#include <QTemporaryDir>

#include <memory>

class QLabel;
class QToolButton;

namespace rw {

class BackgroundDrawer;
class Settings;

// The selected file's PNG as the options in force will make it, on a checkerboard, with its
// pixel size, how large it shows and the name it will get; with several sizes, one at a time and a
// way to step through them. Drawn in the background into a temporary file, only while the panel
// shows; a new selection has the worker at once, and a file that failed says so again at once until
// it changes.
class PreviewPanel final : public QFrame
{
    Q_OBJECT

public:
    PreviewPanel(BackgroundDrawer& drawer, Settings& settings, QWidget* parent = nullptr);

    // The selected file; empty when none is.
    void showFile(const QString& path);
    // The options may have changed: read them again.
    void optionsChanged();
    // Shows the next (1) or previous (-1) of several sizes.
    void step(int by);

    // What it shows: the picture (null when none), the PNG's name, the words beside them.
    const QImage& picture() const { return m_picture; }
    QString outputName() const { return m_outputName; }
    QString caption() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    class Board;

    QString wantedKey() const;
    void ask();
    void claimWorker();
    // Shows the picture and the words; a zoom other than 1 is told at zoomAt in them.
    void show(const QImage& picture, const QString& words, qsizetype zoomAt = -1);
    void showWords();
    void drawn(const QString& key, const QString& file, const Status& outcome);

    BackgroundDrawer& m_drawer;
    Settings& m_settings;
    std::unique_ptr<QTemporaryDir> m_temporary; // made when first drawn into
    QString m_path;
    std::optional<ConversionOptions> m_options;
    QList<SizeEntry> m_entries;
    int m_index = 0;
    // The picture wanted now: the file as it is now (path and stamp), the options and the size.
    QString m_key;
    bool m_asking = false; // m_key is still to be handed to the worker
    QString m_drawing;     // the key of this panel's drawing under way, if any
    // What a drawing that failed said, by key: asked again only once the file has changed.
    QHash<QString, QString> m_failures;
    QImage m_picture;
    QString m_outputName;
    Board* m_board = nullptr;
    QLabel* m_words = nullptr;
    QString m_stated;        // the words shown, less the zoom
    qsizetype m_zoomAt = -1; // where the zoom goes in them; none when negative
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QLabel* m_stepWords = nullptr;
};

// How much of the width the window has beyond its designed size the preview takes: none
// until there is room for it, then part of the room, the list keeping the rest. Its bounds
// grow with the layout's scale.
int previewWidthFor(int extraWidth, double scale = 1.0);
// The narrowest the preview is made, at the layout's scale.
int narrowestPreview(double scale = 1.0);

} // namespace rw
