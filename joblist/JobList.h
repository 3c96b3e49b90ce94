#pragma once

#include "base/JobRows.h"
#include "platform/FilePath.h"

#include <QAbstractListModel>
#include <QStringList>

#include <functional>

namespace rw {

// The jobs of the next run: one path per row, in the order added, duplicates allowed. Each row
// keeps the text it came as, and its path, made absolute and cleaned as it entered (see
// FilePath). Rows are numbered from 1 in the operations below, as the user sees them.
class JobList final : public QAbstractListModel, public JobRows
{
    Q_OBJECT

public:
    explicit JobList(QObject* parent = nullptr);

    // A text that carries a path (see FilePath::toText), kept as it is.
    void append(const QString& path);
    void append(const FilePath& path);
    // Appends several rows at once; the same as appending them one by one, only cheaper.
    void append(const QStringList& paths);
    void append(const QList<FilePath>& paths);
    int count() const override { return static_cast<int>(m_paths.size()); }
    // The row's text as it came, which gives back the path's bytes. Fails when the row does
    // not exist (any more).
    Result<QString> rowText(int row) const override;
    // The row's path. Fails when the row does not exist (any more).
    Result<FilePath> rowPath(int row) const override;
    // Exchanges two rows, given as model rows (from 0), as moves the views follow.
    void exchangeRows(int first, int second);
    // Exact, case-sensitive comparison with every row's text.
    bool contains(const QString& path) const;
    // False, and nothing removed, when the row does not exist.
    bool removeRowAt(int row);
    void clear();

    // A row taken out, with the place it had (model row, from 0), so it can be put back.
    struct RemovedRow
    {
        int at = 0;
        QString text;
        FilePath path;
    };
    // Takes out the given model rows; what was taken, in ascending order.
    QList<RemovedRow> takeRows(QList<int> modelRows);
    // Puts rows taken out back where they were (or at the end when the list is shorter now).
    void restoreRows(const QList<RemovedRow>& rows);
    // Every row's text (see rowText).
    const QStringList& rows() const { return m_texts; }

    // What the window adds to a row (its state in the last run): asked for each role before
    // the list's own data; an invalid value leaves the role to the list.
    using Annotation = std::function<QVariant(const QModelIndex& index, int role)>;
    void setAnnotation(Annotation annotation) { m_annotation = std::move(annotation); }
    // The annotations of model rows first to last (from 0) have changed.
    void annotationChanged(int first, int last);

    void setColumnHeader(const QString& text);
    QString columnHeader() const { return m_header; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    Status checkRow(int row) const;

    QList<FilePath> m_paths;
    QStringList m_texts; // the texts the rows came as, row for row
    QString m_header;
    Annotation m_annotation;
};

} // namespace rw
