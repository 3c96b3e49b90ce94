#include "BackgroundDrawing.h"
#include "MainWindow.h"
#include "PreviewPanel.h"
#include "Thumbnails.h"
#include "base/Settings.h"
#include "conversion/RenderWorkerConverter.h"
#include "joblist/JobListView.h"

#include <QItemSelectionModel>

namespace rw {

void MainWindow::setUpDrawings()
{
    m_drawer = new BackgroundDrawer(findRenderWorker(m_services.locations.programFolder), this);
    // A run takes precedence over pictures for the window.
    connect(m_run, &RunPresenter::started, m_drawer, &BackgroundDrawer::pause);
    connect(m_run, &RunPresenter::finished, m_drawer, &BackgroundDrawer::resume);
    // The preview is asked first: it is what the user is looking at.
    m_preview = new PreviewPanel(*m_drawer, m_settings, m_surface);
    m_preview->hide();
    m_thumbnails = new Thumbnails(*m_drawer, Thumbnails::defaultCacheFolder(), m_drawer);
    m_thumbnails->follow(*m_jobs, *m_jobListView);
    connect(m_jobListView->selectionModel(), &QItemSelectionModel::selectionChanged, m_preview,
            [this] { m_preview->showFile(m_jobListView->selectedPaths().value(0)); });
    connect(m_jobs, &QAbstractItemModel::modelReset, m_preview,
            [this] { m_preview->showFile(m_jobListView->selectedPaths().value(0)); });
    layOut();
}

void MainWindow::pruneThumbnailCache()
{
    // A limit that is not a whole number of MiB is not worth an error box at every start.
    bool isNumber = false;
    qint64 mebibytes = m_settings.text(Setting::ThumbnailCacheLimit).trimmed().toInt(&isNumber);
    if (!isNumber || mebibytes < 0)
        mebibytes = settingDefault(Setting::ThumbnailCacheLimit).toLongLong();
    m_thumbnails->pruneCache(mebibytes << 20);
}

} // namespace rw
