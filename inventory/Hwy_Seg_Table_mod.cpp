#include "inventory/Hwy_Seg_Table_mod.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>

#include "common/Brellinlib.h"
#include "common/Crlf.h"
#include "common/HMZ_util_noDB.h"
#include "inventory/HMZ_SegAllVersions.h"
#include "platform/text/blanks.h"
#include "platform/text/text_case.h"
#include "platform/ui/ui.h"

namespace {

std::vector<Hwy_Seg_Record> g_table(1);
int32_t g_count = 0;
// Segment -> its first position, so a lookup costs no scan of the table:
// open addressing over the table's own segment codes, each slot the row and
// a few bits of its code's hash, at most half full. A large version's index
// is then one array, not a node a segment spread over the heap.
struct Slot {
    int32_t row = 0;  // 0: empty
    uint32_t tag = 0;
};
std::vector<Slot> g_first_index;

std::size_t segment_hash(const std::string& segment) {
    return std::hash<std::string>()(segment);
}

// The index of the table's rows 1..n, each code's first row kept, given
// the codes' hashes (hash[i] of row i).
std::vector<Slot> index_of(const std::vector<Hwy_Seg_Record>& table, const std::vector<std::size_t>& hash) {
    const std::size_t n = table.size() - 1;
    std::size_t size = 16;
    while (size < 2 * n + 2) size <<= 1;
    std::vector<Slot> slots(size);
    const std::size_t mask = size - 1;
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = 1; i <= n; ++i) {
        if (i + kAhead <= n) __builtin_prefetch(&slots[hash[i + kAhead] & mask]);
        const auto tag = static_cast<uint32_t>(hash[i] >> 32);
        std::size_t k = hash[i] & mask;
        for (; slots[k].row != 0; k = (k + 1) & mask)
            if (slots[k].tag == tag && table[static_cast<std::size_t>(slots[k].row)].Segment == table[i].Segment) break;
        if (slots[k].row == 0) slots[k] = Slot{static_cast<int32_t>(i), tag};
    }
    return slots;
}

using tessawin::CRLF;

std::string field_text(const db::Recordset& rs, int field) {
    return rs.field(field).as_text();
}

int16_t small(const db::Recordset& rs, int field) {
    const db::Field f = rs.field(field);
    if (f.is_null()) return 0;
    const std::int64_t v = f.as_long();
    if (v < std::numeric_limits<int16_t>::min() || v > std::numeric_limits<int16_t>::max()) return 0;
    return static_cast<int16_t>(v);
}

void clear_table() {
    g_count = 0;
    g_table.assign(1, Hwy_Seg_Record{});
    g_first_index.clear();
}

// Jet's Format(Highway_Number,'000') & IIF(...): the number rounded (halves
// away from zero) with at least three digits, "" for Null, then the letter
// or a blank. The rows come unsorted: the table is put in highway order here.
const char* const kSelect =
    "SELECT typeof(Search_Sequence) AS SeqType, "
    "CASE WHEN Highway_Number >= 900 THEN 3 "
    "WHEN Highway_Letter IS NULL OR trim(Highway_Letter) = '' THEN 1 ELSE 2 END AS HwyGroup, "
    "coalesce(CASE WHEN Highway_Number IS NULL THEN NULL "
    "WHEN Highway_Number < 0 THEN '-' || printf('%03d', CAST(round(-Highway_Number) AS INTEGER)) "
    "ELSE printf('%03d', CAST(round(Highway_Number) AS INTEGER)) END, '') || "
    "CASE WHEN Highway_Letter IS NULL OR trim(Highway_Letter) = '' THEN ' ' ELSE Highway_Letter END AS hwy4, "
    "Segment, Direction, Search_Sequence, Length, Begin_Node, Begin_Continuity, End_Node, End_Continuity, Nway, "
    "Opposite_Segment, Description FROM SegmentAllVersions WHERE HMZversion = ";

// A row's place in highway order: the group, the highway code without regard
// to case (ASCII), then the search sequence as SQL orders values (Null,
// numbers, texts, blobs).
struct SeqKey {
    int rank = 0;  // 0 Null, 1 number, 2 text, 3 blob
    bool is_int = false;
    std::int64_t i = 0;
    double d = 0;
    std::string s;
};

bool seq_less(const SeqKey& a, const SeqKey& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.rank == 1) {
        if (a.is_int && b.is_int) return a.i < b.i;
        const long double x = a.is_int ? static_cast<long double>(a.i) : a.d;
        const long double y = b.is_int ? static_cast<long double>(b.i) : b.d;
        return x < y;
    }
    return a.rank >= 2 && a.s < b.s;
}

SeqKey seq_key(const db::Recordset& rs, int type_col, int seq_col) {
    SeqKey k;
    const std::string type = rs.field(type_col).as_text();
    if (type == "integer") {
        k.rank = 1;
        k.is_int = true;
        k.i = rs.field(seq_col).as_long();
    } else if (type == "real") {
        k.rank = 1;
        k.d = rs.field(seq_col).as_double();
    } else if (type == "text" || type == "blob") {
        k.rank = type == "text" ? 2 : 3;
        k.s = rs.field(seq_col).as_text();
    }
    return k;
}

}  // namespace

const std::vector<Hwy_Seg_Record>& Hwy_Seg_Table = g_table;
const int32_t& Hwy_Seg_Count = g_count;

void Load_Hwy_Seg_Table(const std::string& version) {
    clear_table();
    const db::Database* d = nullptr;
    if (!SAV_Get_Database(d)) {
        SegAllVersions_Open();
        if (!SAV_Get_Database(d)) return;
    }
    const std::string v = version.substr(0, std::min<std::size_t>(6, version.size()));
    const std::string sql = std::string(kSelect) + SQL_Str(v);
    try {
        // The rows are streamed and put in highway order here: a sort of the
        // whole version, and a result held whole, cost more per row the larger
        // the version (a large one has 100,000 rows). They mostly come in
        // order already.
        std::vector<Hwy_Seg_Record> rows(1);
        std::vector<SeqKey> seq(1);
        std::vector<int32_t> highway_of(1);
        std::vector<std::size_t> hash(1);
        {
            // room for them all at once: a table that grows moves its rows
            const db::Recordset count =
                d->open_recordset("SELECT COUNT(*) FROM SegmentAllVersions WHERE HMZversion = " + SQL_Str(v));
            const auto expected = static_cast<std::size_t>(std::clamp<std::int64_t>(count.field(0).as_long(), 0, 1 << 24));
            rows.reserve(expected + 1);
            seq.reserve(expected + 1);
            highway_of.reserve(expected + 1);
            hash.reserve(expected + 1);
        }
        // (group, highway code without regard to case) -> its number, as met
        std::map<std::pair<std::int64_t, std::string>, int32_t> highways;
        std::pair<std::int64_t, std::string> last_key{-1, ""};
        int32_t last = -1;
        long n = 0;
        int c_type = -1, c_group = 0, c_hwy4 = 0, c_seq = 0, c_seg = 0, c_len = 0, c_bn = 0, c_en = 0, c_bc = 0,
            c_ec = 0, c_nway = 0, c_opp = 0, c_desc = 0;
        d->for_each_row(sql, [&](const db::Recordset& rs) {
            ++n;
            if (n > std::numeric_limits<int32_t>::max() - 1) return;
            if (c_type < 0) {
                // Columns by position, found once.
                const auto names = rs.field_names();
                auto col = [&](const std::string& name) {
                    for (std::size_t i = 0; i < names.size(); ++i)
                        if (::text::ascii_iequal(names[i], name)) return static_cast<int>(i);
                    throw db::Error(db::kErrItemNotFound, "Item not found in this collection: " + name);
                };
                c_group = col("HwyGroup"), c_hwy4 = col("hwy4"), c_seq = col("Search_Sequence"),
                c_seg = col("Segment"), c_len = col("Length"), c_bn = col("Begin_Node"), c_en = col("End_Node"),
                c_bc = col("Begin_Continuity"), c_ec = col("End_Continuity"), c_nway = col("Nway"),
                c_opp = col("Opposite_Segment"), c_desc = col("Description");
                c_type = col("SeqType");
            }
            const std::string hwy4 = field_text(rs, c_hwy4);
            const std::int64_t group = rs.field(c_group).as_long();
            if (std::string hwy = ::text::ascii_lower_case(hwy4);
                last < 0 || group != last_key.first || hwy != last_key.second) {
                last_key = {group, std::move(hwy)};
                last = highways.try_emplace(last_key, static_cast<int32_t>(highways.size())).first->second;
            }
            highway_of.push_back(last);
            seq.push_back(seq_key(rs, c_type, c_seq));
            Hwy_Seg_Record& r = rows.emplace_back();
            r.Hwy4 = text::fixed_width(hwy4, 4);
            r.Segment = field_text(rs, c_seg);
            hash.push_back(segment_hash(r.Segment));
            const db::Field len = rs.field(c_len);
            r.Length = len.is_null() ? 0.0f : len.as_single();
            r.Length_hm = Km_to_hm(r.Length);
            r.Begin_Node = field_text(rs, c_bn);
            r.End_Node = field_text(rs, c_en);
            r.Begin_Continuity = text::fixed_width(field_text(rs, c_bc), 1);
            r.End_Continuity = text::fixed_width(field_text(rs, c_ec), 1);
            r.Nway = small(rs, c_nway);
            r.Opposite_Segment = field_text(rs, c_opp);
            r.Description = field_text(rs, c_desc);
        });
        if (n == 0) {
            ui::MsgBox("No segments found for HMZ version " + version, ui::vbExclamation | ui::vbOKOnly,
                       "Load_Hwy_Seg_Table");
            return;
        }
        if (n > std::numeric_limits<int32_t>::max() - 1) {
            ui::MsgBox("HMZ version " + version + " has " + std::to_string(n) + " segments, more than the table holds.",
                       ui::vbExclamation | ui::vbOKOnly, "Load_Hwy_Seg_Table");
            return;
        }
        // Highways by their place in order; rows by highway (stable), then
        // by search sequence within each.
        std::vector<int32_t> rank(highways.size());
        int32_t next = 0;
        for (const auto& [key, h] : highways) rank[static_cast<std::size_t>(h)] = next++;
        std::vector<int32_t> start(highways.size() + 1, 0);
        for (std::size_t i = 1; i < rows.size(); ++i) ++start[static_cast<std::size_t>(rank[highway_of[i]]) + 1];
        for (std::size_t h = 1; h < start.size(); ++h) start[h] += start[h - 1];
        std::vector<int32_t> order(rows.size() - 1);
        {
            std::vector<int32_t> at(start.begin(), start.end() - 1);
            for (std::size_t i = 1; i < rows.size(); ++i)
                order[static_cast<std::size_t>(at[static_cast<std::size_t>(rank[highway_of[i]])]++)] =
                    static_cast<int32_t>(i);
        }
        auto by_seq = [&](int32_t a, int32_t b) {
            return seq_less(seq[static_cast<std::size_t>(a)], seq[static_cast<std::size_t>(b)]);
        };
        bool in_order = true;
        for (std::size_t h = 0; h + 1 < start.size(); ++h) {
            const auto first = order.begin() + start[h], end = order.begin() + start[h + 1];
            if (!std::is_sorted(first, end, by_seq)) std::stable_sort(first, end, by_seq);
        }
        for (std::size_t i = 0; i < order.size() && in_order; ++i) in_order = order[i] == static_cast<int32_t>(i + 1);
        if (!in_order) {
            // Put in order in place, a cycle of the permutation at a time:
            // no second table to fill, and no husks of moved rows to walk.
            std::vector<bool> placed(rows.size(), false);
            std::vector<std::size_t> moved_hash(rows.size());
            for (std::size_t j = 1; j < rows.size(); ++j) {
                moved_hash[j] = hash[static_cast<std::size_t>(order[j - 1])];
                if (placed[j]) continue;
                Hwy_Seg_Record held = std::move(rows[j]);
                for (std::size_t k = j;;) {
                    placed[k] = true;
                    const auto from = static_cast<std::size_t>(order[k - 1]);
                    if (from == j) {
                        rows[k] = std::move(held);
                        break;
                    }
                    // The next row of the cycle is asked for early: in a
                    // large version each is a wait on memory otherwise.
                    const auto* next = reinterpret_cast<const char*>(&rows[static_cast<std::size_t>(order[from - 1])]);
                    for (std::size_t line = 0; line < sizeof(Hwy_Seg_Record); line += 64) __builtin_prefetch(next + line);
                    rows[k] = std::move(rows[from]);
                    k = from;
                }
            }
            hash = std::move(moved_hash);
        }
        g_first_index = index_of(rows, hash);
        g_table = std::move(rows);
        g_count = static_cast<int32_t>(g_table.size() - 1);
    } catch (const db::Error& e) {
        clear_table();
        ui::MsgBox("Error " + std::to_string(e.number()) + " reading the all-versions database:" + CRLF + CRLF +
                       d->path() + CRLF + CRLF + e.description(),
                   ui::vbExclamation | ui::vbOKOnly, "Load_Hwy_Seg_Table");
    }
}

int32_t HwySet_Index(const std::string& segment) {
    if (g_count == 0) {
        ui::MsgBox("Hwy_Seg_Table not loaded", ui::vbExclamation | ui::vbOKOnly, "HwySet_Index");
        return 0;
    }
    const std::size_t h = segment_hash(segment);
    const auto tag = static_cast<uint32_t>(h >> 32);
    const std::size_t mask = g_first_index.size() - 1;
    for (std::size_t k = h & mask; g_first_index[k].row != 0; k = (k + 1) & mask)
        if (g_first_index[k].tag == tag && g_table[static_cast<std::size_t>(g_first_index[k].row)].Segment == segment)
            return g_first_index[k].row;
    return 0;
}
