#include "info.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

#include "charset.h"
#include "classify.h"
#include "lock.h"
#include "reasons.h"
#include "ti9x.h"

namespace {

std::string type_name(uint8_t type)
{
    if (const char* n = ti9x_type_name(type))
        return n;
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", type);
    return hex;
}

// One variable, as the run classifies it.
info_variable describe(const ti9x_file& file, std::size_t entry)
{
    const var_class c = classify(file, entry);
    info_variable d;
    d.folder = ti_to_utf8(ti9x_folder_of(file, entry), 8);
    d.name = ti_to_utf8(file.entries[entry].name, 8);
    d.type = c.type;
    d.type_name = type_name(c.type);
    d.attribute = c.attribute;
    d.size = c.size;
    d.checksum_ok = c.checksum_ok;
    d.program = c.ends_as_program && c.program_type;
    d.tokenized = d.program && c.tokenized;
    d.top = d.tokenized && c.command;
    d.lock_blocks = d.tokenized ? c.lock_blocks : 0;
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
    int parse = TI9X_OK;
    ti9x_file file;
    switch (ti9x_read(path, &file, &why, &parse)) {
    case READ_OK:
        break;
    case READ_BROKEN:
        f.error = path + " is not a TI-92+ program or function. " + layout_reason(parse);
        return f;
    default: {
        const std::string reason = load_reason(path, why);
        f.error = reason.empty() ? path + " does not exist." : reason;
        return f;
    }
    }
    const std::vector<std::size_t> members = ti9x_variables(file);
    f.readable = true;
    f.entries = file.entries.size();
    f.layout = members.size() > 1 ? "group" : f.entries > 1 ? "folder entry" : "one entry";
    const char* signature = reinterpret_cast<const char*>(file.head.data());
    f.signature = std::string(signature, 8);
    f.model = ti9x_model(file) != nullptr ? ti9x_model(file) : "unknown";
    for (std::size_t entry : members)
        f.variables.push_back(describe(file, entry));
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
