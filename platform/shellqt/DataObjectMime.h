// A data object seen by Qt: the QMimeData that the host puts on the clipboard or into a drag for a
// module's IDataObject. Formats are read from the object only when Qt asks for them (a drive's file
// list starts a download when asked, so it must be asked only at the drop or paste), and every ask
// is a new GetData, as the system's clipboard asks.
#pragma once

#include "platform/shell/DataObject.h"

#include <QMimeData>

class CDataObjectMime : public QMimeData
{
public:
    // Holds a reference to data for the mime data's life.
    explicit CDataObjectMime(IDataObject* data);
    ~CDataObjectMime() override;
    CDataObjectMime(const CDataObjectMime&) = delete;
    CDataObjectMime& operator=(const CDataObjectMime&) = delete;

    IDataObject* DataObject() const { return m_data; }

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    // The medium of a format as bytes; false when the object does not hand it out in memory.
    bool Fetch(UINT format, QByteArray& bytes) const;

    IDataObject* m_data;
};
