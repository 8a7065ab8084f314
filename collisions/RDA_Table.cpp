/*
 * Loads a code table from the inventory database into a 1-based vector of RDA_Code entries and
 * reports its last usable index. Load_RDA_Table resets the vector to one placeholder and appends
 * one entry for each row whose first field parses as a number, taking the parent and name from the
 * second and third fields when they exist. On a database error it shows a box and keeps only the
 * placeholder. RDA_UBound turns the vector's size into an upper bound.
 */
#include "collisions/RDA_Table.h"

#include "common/DecimalFormat.h"
#include "inventory/HMZ_Database.h"
#include "platform/ui/ui.h"

bool Load_RDA_Table(const std::string& tableName, std::vector<RDA_Code>& table) {
    // Element 0 is a placeholder, so the first row read lands at index 1.
    table.assign(1, RDA_Code{});
    try {
        db::Recordset rs = hmz_DB.open_recordset("SELECT * FROM " + tableName + " ORDER BY " + tableName);
        for (; !rs.eof(); rs.move_next()) {
            double code = 0;
            // A row whose first field is null or not numeric is skipped, not treated as a failed
            // load.
            if (rs.field(0).is_null() || !decimal::ParseDouble(rs.field(0).as_text(), code)) continue;
            RDA_Code c;
            // The parsed value is truncated to 16 bits, so "12.7" gives 12.
            c.Code = static_cast<int16_t>(code);
            if (rs.field_count() > 1 && !rs.field(1).is_null()) {
                double parent = 0;
                // A parent that does not parse leaves Parent at 0.
                if (decimal::ParseDouble(rs.field(1).as_text(), parent)) c.Parent = static_cast<int16_t>(parent);
            }
            if (rs.field_count() > 2) c.Name = rs.field(2).as_text();
            table.push_back(c);
        }
    } catch (const db::Error& e) {
        ui::MsgBox("Error " + std::to_string(e.number()) + " reading table " + tableName + " of " + hmz_DBfilename +
                       ":\r\n" + e.what(),
                   ui::vbExclamation, "Load_RDA_Table");
        // Reset so that rows read before the error do not stay in the table.
        table.assign(1, RDA_Code{});
        return false;
    }
    return true;
}

int16_t RDA_UBound(const std::vector<RDA_Code>& table) {
    // With only the placeholder, size 1 gives 0, the same as a vector never filled.
    return table.empty() ? 0 : static_cast<int16_t>(table.size() - 1);
}
