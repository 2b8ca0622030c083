#include "info.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

#include "charset.h"
#include "lock.h"
#include "reasons.h"
#include "ti9x.h"

namespace {

std::string model_of(const char signature[8])
{
    if (std::memcmp(signature, "**TI92P*", 8) == 0)
        return "TI-92 Plus";
    if (std::memcmp(signature, "**TI89**", 8) == 0)
        return "TI-89";
    if (std::memcmp(signature, "**TI92**", 8) == 0)
        return "TI-92";
    return "unknown";
}

std::string type_name(uint8_t type)
{
    if (const char* n = ti9x_type_name(type))
        return n;
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", type);
    return hex;
}

// One variable, from its record: the same tests the tool makes.
info_variable describe(const ti92p_var& v)
{
    info_variable d;
    d.folder = ti_to_utf8(v.header.folder, 8);
    d.name = ti_to_utf8(v.header.name, 8);
    d.type = static_cast<uint8_t>(v.header.type & 0xFF);
    d.type_name = type_name(d.type);
    d.attribute = static_cast<uint8_t>(v.header.type >> 8 & 0xFF);
    d.size = static_cast<std::size_t>(v.value_size) + 1;
    d.checksum_ok = var_checksum_matches(v);
    d.program = v.footer.signature == 0xDC && (d.type == TYPE_PROGRAM || d.type == TYPE_FUNCTION);
    if (d.program) {
        d.tokenized = lock_is_tokenized(v.value, v.value_size);
        const long top = lock_walk_top(v);
        d.top = d.tokenized && lock_has_command(v, top, d.type);
        d.lock_blocks = d.tokenized ? lock_count_blocks(v, top) : 0;
    }
    return d;
}

// Width in characters: UTF-8 continuation bytes take no room.
std::size_t chars(const std::string& s)
{
    std::size_t n = 0;
    for (char c : s)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

std::string pad(const std::string& s, std::size_t width, bool right)
{
    const std::size_t n = chars(s);
    const std::string fill(width > n ? width - n : 0, ' ');
    return right ? fill + s : s + fill;
}

} // namespace

std::string info_attribute(uint8_t attribute)
{
    switch (attribute) {
    case 0:
        return "none";
    case 1:
        return "locked";
    case 2:
    case 3:
        return "archived";
    default:
        return std::to_string(attribute);
    }
}

info_file info_read(const std::string& path)
{
    info_file f;
    f.file = path;
    file_read_error why;
    read_result r = ti9x_read_any(path, &why);
    switch (r.how) {
    case READ_FAILED: {
        const std::string reason = load_reason(path, why);
        f.error = reason.empty() ? path + " does not exist." : reason;
        return f;
    }
    case READ_BROKEN:
        f.error = path + " is not a TI-92+ program or function. " +
                  (r.parse < 0 ? load_reason(path, why) : layout_reason(r.parse));
        return f;
    case READ_ONE_ENTRY:
        f.readable = true;
        f.layout = "one entry";
        f.entries = 1;
        f.signature = std::string(r.one.header.filetype, 8);
        f.model = model_of(r.one.header.filetype);
        f.variables.push_back(describe(r.one));
        var_close(r.one);
        return f;
    default:
        break;
    }
    const std::vector<std::size_t> members = ti9x_variables(r.multi);
    f.readable = true;
    f.entries = r.multi.entries.size();
    f.layout = members.size() > 1 ? "group" : f.entries > 1 ? "folder entry" : "one entry";
    const char* signature = reinterpret_cast<const char*>(r.multi.head.data());
    f.signature = std::string(signature, 8);
    f.model = model_of(signature);
    for (std::size_t entry : members) {
        ti92p_var v = ti9x_get_var(r.multi, entry);
        if (var_is_empty(v)) {
            // Fewer than two data bytes: nothing to test but its entry.
            const ti9x_entry& e = r.multi.entries[entry];
            info_variable d;
            d.folder = ti_to_utf8(ti9x_folder_of(r.multi, entry), 8);
            d.name = ti_to_utf8(e.name, 8);
            d.type = e.type;
            d.type_name = type_name(e.type);
            d.attribute = e.attr;
            const ti9x_block& b = r.multi.blocks[static_cast<std::size_t>(e.block)];
            d.size = b.data.size();
            d.checksum_ok = ti9x_block_checksum(b.data) == b.checksum;
            f.variables.push_back(d);
        } else {
            f.variables.push_back(describe(v));
        }
        var_close(v);
    }
    return f;
}

std::string info_text(const std::vector<info_file>& files)
{
    std::vector<std::vector<std::string>> rows = {
        {"FILE", "LAYOUT", "MODEL", "VARIABLE", "TYPE", "SIZE", "ATTRIBUTE", "FORM", "TOP", "BLOCKS", "CHECKSUM"}};
    std::vector<std::string> errors;
    for (const info_file& f : files) {
        if (!f.readable) {
            errors.push_back(f.file + ": " + f.error);
            continue;
        }
        const std::string layout =
            f.layout == "group" ? "group of " + std::to_string(f.variables.size()) : f.layout;
        for (const info_variable& v : f.variables)
            rows.push_back({f.file, layout, f.model, v.folder + "\\" + v.name, v.type_name, std::to_string(v.size),
                            info_attribute(v.attribute), v.program ? (v.tokenized ? "tokenized" : "text") : "-",
                            v.program && v.tokenized ? (v.top ? "found" : "none") : "-",
                            v.program && v.tokenized ? std::to_string(v.lock_blocks) : "-",
                            v.checksum_ok ? "ok" : "WRONG"});
    }
    std::vector<std::size_t> width(rows[0].size(), 0);
    for (const auto& r : rows)
        for (std::size_t i = 0; i < r.size(); i++)
            width[i] = std::max(width[i], chars(r[i]));
    std::string out;
    if (rows.size() > 1) {
        for (const auto& r : rows) {
            std::string line;
            for (std::size_t i = 0; i < r.size(); i++) {
                const bool number = i == 5 || i == 9;
                const std::string cell = i + 1 == r.size() ? r[i] : pad(r[i], width[i], number);
                line += (i == 0 ? "" : "  ") + cell;
            }
            out += line + "\n";
        }
    }
    for (const std::string& e : errors)
        out += e + "\n";
    return out;
}

std::string info_json(const std::vector<info_file>& files)
{
    nlohmann::ordered_json doc;
    doc["files"] = nlohmann::ordered_json::array();
    for (const info_file& f : files) {
        nlohmann::ordered_json j;
        j["file"] = f.file;
        j["readable"] = f.readable;
        if (!f.readable) {
            j["error"] = f.error;
            doc["files"].push_back(j);
            continue;
        }
        j["layout"] = f.layout;
        j["entries"] = f.entries;
        j["signature"] = f.signature;
        j["model"] = f.model;
        j["variables"] = nlohmann::ordered_json::array();
        for (const info_variable& v : f.variables) {
            nlohmann::ordered_json x;
            x["folder"] = v.folder;
            x["name"] = v.name;
            x["type"] = v.type_name;
            x["type_code"] = v.type;
            x["size"] = v.size;
            x["attribute"] = info_attribute(v.attribute);
            x["attribute_code"] = v.attribute;
            const bool tokenized_program = v.program && v.tokenized;
            x["form"] = v.program ? nlohmann::ordered_json(v.tokenized ? "tokenized" : "text") : nullptr;
            x["top"] = tokenized_program ? nlohmann::ordered_json(v.top) : nullptr;
            x["lock_blocks"] = tokenized_program ? nlohmann::ordered_json(v.lock_blocks) : nullptr;
            x["checksum_ok"] = v.checksum_ok;
            j["variables"].push_back(x);
        }
        doc["files"].push_back(j);
    }
    // Names that are not valid UTF-8 cannot arise (they are converted), but
    // file names may be any bytes: those are replaced, not refused.
    return doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}
