// The columns of cache.db that the drive's caches fill from a folder or file record, written once for
// both the insert and the load of every table that holds them. The catalog cache's tables and the
// share-file cache's tables keep these record fields at the same positions; each table adds its own
// columns around them.
#pragma once

#include "platform/misc/SQLConnection.h"
#include "sdk/KestrelSdk.h" // the records the SDK passes

#include <span>
#include <string>

// A column that a table gained after it was first made: "ALTER TABLE <table> ADD <name> <type>".
struct VDAddedColumn
{
    const char* table;
    const char* name;
    const char* type;
};

// The schema steps of a cache: the create statements, then each added column its table lacks, in the
// order given (which fixes the column order of an upgraded file). 0, or the number of steps that failed.
int VDPrepareTables(misc::SQLConnection& connection, std::span<const char* const> creates,
                    std::span<const VDAddedColumn> added);

// A stored field: its position in the insert (from 1; the select's column is one less) and the
// record's text or 32-bit integer.
template <class Record> struct VDCacheColumn
{
    int position;
    std::string Record::*text;
    int Record::*number;
};

template <class Record> constexpr VDCacheColumn<Record> VDText(int position, std::string Record::*field)
{
    return {position, field, nullptr};
}
template <class Record> constexpr VDCacheColumn<Record> VDInt(int position, int Record::*field)
{
    return {position, nullptr, field};
}

// The folder fields at positions 2 to 17 (catalogID to isSynced).
inline std::span<const VDCacheColumn<tagCatalogInfo>> VDCatalogRecordColumns()
{
    using C = tagCatalogInfo;
    static const VDCacheColumn<C> columns[] = {
        VDText<C>(2, &C::catalogID),    VDText<C>(3, &C::catalogName),     VDText<C>(4, &C::catalogType),
        VDText<C>(5, &C::createTime),   VDText<C>(6, &C::updateTime),      VDText<C>(7, &C::isShared),
        VDText<C>(8, &C::catalogLevel), VDText<C>(9, &C::shareDoneeCount), VDText<C>(10, &C::ETagOprType),
        VDText<C>(11, &C::openType),    VDText<C>(12, &C::dirEtag),        VDText<C>(13, &C::tombstoned),
        VDText<C>(14, &C::proxyID),     VDInt<C>(15, &C::moved),           VDInt<C>(16, &C::isFixedDir),
        VDInt<C>(17, &C::isSynced),
    };
    return columns;
}

// The file fields at positions 2 to 35 (contentID to moved). Positions 15, 16, 17, 22, 30, 31 (and 36
// after them: presentLURL, presentHURL, the tag list, updateShareTime, version, fileEtag,
// midthumbnailURL) are never written and never read: they stay NULL.
inline std::span<const VDCacheColumn<tagContentInfo>> VDContentRecordColumns()
{
    using F = tagContentInfo;
    static const VDCacheColumn<F> columns[] = {
        VDText<F>(2, &F::contentID),       VDText<F>(3, &F::contentName),
        VDText<F>(4, &F::contentSuffix),   VDText<F>(5, &F::contentSize),
        VDText<F>(6, &F::contentDesc),     VDText<F>(7, &F::isShared),
        VDText<F>(8, &F::contentType),     VDText<F>(9, &F::contentOrigin),
        VDText<F>(10, &F::updateTime),     VDText<F>(11, &F::commentCount),
        VDText<F>(12, &F::thumbnailURL),   VDText<F>(13, &F::bigthumbnailURL),
        VDText<F>(14, &F::presentURL),     VDText<F>(18, &F::shareDoneeCount),
        VDText<F>(19, &F::safestate),      VDText<F>(20, &F::transferstate),
        VDText<F>(21, &F::isFocusContent), VDText<F>(23, &F::uploadTime),
        VDText<F>(24, &F::ETagOprType),    VDText<F>(25, &F::openType),
        VDText<F>(26, &F::auditResult),    VDText<F>(27, &F::channel),
        VDText<F>(28, &F::geoLocFlag),     VDText<F>(29, &F::digest),
        VDText<F>(32, &F::fileVersion),    VDText<F>(33, &F::tombstoned),
        VDText<F>(34, &F::proxyID),        VDInt<F>(35, &F::moved),
    };
    return columns;
}

// Binds the record's fields of the columns (texts as copies).
template <class Record>
void VDBindColumns(misc::SQLPreparedStatement& statement, std::span<const VDCacheColumn<Record>> columns,
                   const Record& record)
{
    for (const VDCacheColumn<Record>& column : columns) {
        if (column.text)
            statement.BindText(column.position, (record.*column.text).c_str(), -1);
        else
            statement.BindInt(column.position, record.*column.number);
    }
}

// Reads the columns of the current row into the record, texts through buffer (size bytes, where a longer
// value is cut).
template <class Record>
void VDReadColumns(const misc::SQLResultSet& row, std::span<const VDCacheColumn<Record>> columns,
                   Record& record, char* buffer, int size)
{
    for (const VDCacheColumn<Record>& column : columns) {
        if (column.text) {
            row.GetString(column.position - 1, buffer, size);
            record.*column.text = buffer;
        } else {
            record.*column.number = row.GetInt(column.position - 1);
        }
    }
}
