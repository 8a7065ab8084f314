#include "platform/office/package_zip.h"

#include <cstdio>
#include <fstream>

#include "platform/office/book_impl.h"

namespace office {

zip_t* open_zip_bytes(const std::string& bytes, std::string& why) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* z = src ? zip_open_from_source(src, ZIP_RDONLY, &error) : nullptr;
    if (!z) {
        if (src) zip_source_free(src);
        why = zip_error_strerror(&error);
    }
    zip_error_fini(&error);
    return z;
}

bool read_zip_entry(zip_t* z, const std::string& name, std::string& data) {
    data.clear();
    zip_file_t* f = zip_fopen(z, name.c_str(), 0);
    if (!f) return false;
    char buf[65536];
    zip_int64_t got = 0;
    while ((got = zip_fread(f, buf, sizeof buf)) > 0) data.append(buf, static_cast<size_t>(got));
    zip_fclose(f);
    return got >= 0;
}

namespace {

[[noreturn]] void fail(zip_t* z, const std::string& target) {
    const std::string why = zip_strerror(z);
    zip_discard(z);
    throw Error(kErrDefined, "Cannot write " + target + ": " + why);
}

}  // namespace

void rewrite_package(const std::string& target, const std::string& base, const std::vector<PackagePart>& parts,
                     const std::set<std::string>& removed, bool fast) {
    const std::string temp = temp_beside(target);
    try {
        {
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            out.write(base.data(), static_cast<std::streamsize>(base.size()));
            out.close();
            if (!out) throw Error(kErrDefined, "Cannot write " + target);
        }
        int err = 0;
        zip_t* z = zip_open(temp.c_str(), 0, &err);
        if (!z) throw Error(kErrDefined, "Cannot write " + target + " (zip error " + std::to_string(err) + ")");
        // libzip reads the parts' buffers at close
        for (const PackagePart& part : parts) {
            zip_source_t* src = zip_source_buffer(z, part.bytes.data(), part.bytes.size(), 0);
            const zip_int64_t index =
                src ? zip_file_add(z, part.name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) : -1;
            if (index < 0) {
                if (src) zip_source_free(src);
                fail(z, target);
            }
            // fast deflate: large sheets are slow to pack at the best level (and
            // libzip ignores a level given with the entry's own method)
            if (fast) zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_DEFAULT, 1);
        }
        for (const std::string& name : removed) {
            const zip_int64_t index = zip_name_locate(z, name.c_str(), 0);
            if (index >= 0) zip_delete(z, static_cast<zip_uint64_t>(index));
        }
        if (zip_close(z) != 0) fail(z, target);
        commit_file(temp, target);
    } catch (...) {
        std::remove(temp.c_str());
        throw;
    }
}

namespace {

struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

}  // namespace

std::string serialise(const pugi::xml_document& doc) {
    StringWriter w;
    doc.save(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return std::move(w.out);
}

}  // namespace office
