#include "store/MemoryDatabase.h"

#include "store/StoreError.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace qorvel {

namespace {

// The geometry as a stored one reads back: a collection of one polygon is a POLYGON, one that
// declares itself a multi-linestring stays one. Empty for NULL.
std::string WellKnownText(GeomColl geometry) {
    const GeometryBlob blob = GeometryBlob::Encode(std::move(geometry));
    if (blob.empty()) return std::string();
    const GeomColl stored(gaiaFromSpatiaLiteBlobWkb(blob.data(), static_cast<unsigned int>(blob.size())));
    if (stored == nullptr) return std::string();
    gaiaOutBuffer buffer;
    gaiaOutBufferInitialize(&buffer);
    gaiaOutWkt(&buffer, stored.get());
    std::string text = buffer.Buffer != nullptr ? std::string(buffer.Buffer, static_cast<size_t>(buffer.WriteOffset)) : "";
    gaiaOutBufferReset(&buffer);
    return text;
}

size_t WrittenPosition(const TableDescription& table, const std::string& column) {
    size_t position = 0;
    for (const ColumnDescription& described : table.columns) {
        if (!described.written) continue;
        if (column == described.name) return position;
        ++position;
    }
    throw std::out_of_range("the table " + std::string(table.prefix) + " writes no column " + column);
}

}  // namespace

std::string MemoryDatabase::Open(const std::string&) { return std::string(); }

void MemoryDatabase::BeginChart() {
    RollBackChart();
    chartStart_ = tables_;
    chartsAtStart_ = charts_;
    versionsAtStart_ = versions_;
}

ChartRegistration MemoryDatabase::RegisterChart(const std::string& fileName, int32_t, int32_t level,
                                                const ChartVersion& version, TableKind batchKind) {
    ChartRegistration registration;
    auto found = std::find(charts_.begin(), charts_.end(), fileName);
    if (found == charts_.end()) {
        charts_.push_back(fileName);
        versions_.push_back(version);
        registration.chartUid = static_cast<int32_t>(charts_.size());
        registration.action = version.Cancelled() ? ChartAction::kCancelled : ChartAction::kWrite;
        return registration;
    }
    registration.chartUid = static_cast<int32_t>(found - charts_.begin()) + 1;
    ChartVersion& held = versions_[static_cast<size_t>(registration.chartUid) - 1];
    registration.held = held;
    registration.action = ActionForBatch(held, version, batchKind, [&] {
        return HoldsChartRows(registration.chartUid, level, TableKind::kTiled);
    });
    if (registration.action != ChartAction::kReplace && registration.action != ChartAction::kCancelled) {
        return registration;
    }
    DeleteChartRows(registration.chartUid, level, batchKind);
    if (batchKind == TableKind::kLevel) held = version;
    return registration;
}

void MemoryDatabase::RegisterWithoutVersion(const std::string& fileName) {
    if (std::find(charts_.begin(), charts_.end(), fileName) != charts_.end()) return;
    charts_.push_back(fileName);
    versions_.emplace_back();
}

void MemoryDatabase::DeleteChartRows(int32_t chartUid, int32_t level, TableKind batchKind) {
    const std::string levelText = std::to_string(level);
    const Value chart = static_cast<int64_t>(chartUid);
    for (auto& [name, table] : tables_) {
        const TableDescription& described = *table.description;
        const bool cleared = described.kind == TableKind::kTiled ||
                             (batchKind == TableKind::kLevel && described.kind == TableKind::kLevel);
        if (!cleared || name != described.Name(levelText)) continue;
        const size_t chartColumn = WrittenPosition(described, "CHARTID");
        const auto ofChart = [&](const std::vector<Value>& values) { return values[chartColumn] == chart; };
        table.rows.erase(std::remove_if(table.rows.begin(), table.rows.end(),
                                        [&](const RecordedRow& row) { return ofChart(row.values); }),
                         table.rows.end());
        // The key's first column is CHARTID.
        for (auto key = table.keys.begin(); key != table.keys.end();) {
            key = key->front() == chart ? table.keys.erase(key) : std::next(key);
        }
    }
}

bool MemoryDatabase::HoldsChartRows(int32_t chartUid, int32_t level, TableKind kind) const {
    const Value chart = static_cast<int64_t>(chartUid);
    for (const TableDescription* described : TablesOf(kind)) {
        const auto found = tables_.find(described->Name(std::to_string(level)));
        if (found == tables_.end()) continue;
        const size_t chartColumn = WrittenPosition(*described, "CHARTID");
        for (const RecordedRow& row : found->second.rows) {
            if (row.values[chartColumn] == chart) return true;
        }
    }
    return false;
}

void MemoryDatabase::EnsureTables(TableKind kind, int32_t level) {
    for (const TableDescription* table : TablesOf(kind)) {
        Table& made = tables_[table->Name(std::to_string(level))];
        made.description = table;
    }
}

void MemoryDatabase::BeginTable(const TableDescription& table, int32_t level) {
    FinishTable();
    const std::string name = table.Name(std::to_string(level));
    const auto found = tables_.find(name);
    if (found == tables_.end()) throw StoreError(name, "no such table");
    currentTable_ = name;
    tableStart_ = found->second;
}

void MemoryDatabase::InsertRow(Row row) {
    const auto found = tables_.find(currentTable_);
    if (found == tables_.end()) throw StoreError(currentTable_, "a row came with no table begun");
    Table& table = found->second;
    const TableDescription& described = *table.description;
    const size_t written = static_cast<size_t>(std::count_if(described.columns.begin(), described.columns.end(),
                                                             [](const ColumnDescription& c) { return c.written; }));
    if (row.values.size() != written) {
        throw StoreError(currentTable_, "a row of " + std::to_string(row.values.size()) + " values for " +
                                            std::to_string(written) + " written columns");
    }
    std::vector<Value> key;
    for (const char* column : described.keyColumns) key.push_back(row.values[WrittenPosition(described, column)]);
    if (!table.keys.insert(std::move(key)).second) return;
    table.rows.push_back({std::move(row.values), WellKnownText(std::move(row.geometry))});
}

void MemoryDatabase::FinishTable() noexcept {
    currentTable_.clear();
    tableStart_.reset();
}

void MemoryDatabase::AbandonTable() noexcept {
    if (tableStart_) tables_[currentTable_] = std::move(*tableStart_);
    FinishTable();
}

bool MemoryDatabase::CommitChart() {
    FinishTable();
    if (!chartStart_) return false;
    chartStart_.reset();
    return true;
}

void MemoryDatabase::RollBackChart() {
    FinishTable();
    if (!chartStart_) return;
    tables_ = std::move(*chartStart_);
    charts_ = chartsAtStart_;
    versions_ = versionsAtStart_;
    chartStart_.reset();
}

void MemoryDatabase::Close() { RollBackChart(); }

std::vector<RecordedRow> MemoryDatabase::RowsOf(const std::string& tableName) const {
    const auto found = tables_.find(tableName);
    return found == tables_.end() ? std::vector<RecordedRow>() : found->second.rows;
}

const Value& MemoryDatabase::ValueOf(const TableDescription& table, const RecordedRow& row, const std::string& column) {
    return row.values.at(WrittenPosition(table, column));
}

}  // namespace qorvel
