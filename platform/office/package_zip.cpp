/*
 * Reads and rewrites zip packages held in memory with libzip. open_zip_bytes and read_zip_entry
 * give a package's parts as strings. rewrite_package opens the base bytes as a writable in-memory
 * archive and adds, replaces and deletes parts in it. libzip writes the result back into that same
 * buffer source at close; the source is then streamed into a temporary beside the target, which is
 * committed. serialise turns a pugixml document into the string a part is written from.
 */
#include "platform/office/package_zip.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/office/book_impl.h"

namespace office {

// The buffer source neither copies nor frees bytes. Once zip_open_from_source succeeds the archive
// owns the source; on failure it does not, so the source is freed here.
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

// Reads in 64 KiB chunks until zip_fread gives 0 at the end or a negative count on error; that
// last count decides the result.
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

void rewrite_package(const std::string& target, const std::string& base, const std::vector<PackagePart>& parts,
                     const std::set<std::string>& removed, bool fast,
                     const std::function<std::string(std::string)>& finish) {
    shell::OutputTemp temp;
    temp_beside(temp, target);
    // The package is made in memory and then written to the temporary by us:
    // libzip would replace the temporary by a file of its own.
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(base.data(), base.size(), 0, &error);
    zip_t* z = src ? zip_open_from_source(src, 0, &error) : nullptr;
    if (!z) {
        const std::string why = zip_error_strerror(&error);
        zip_error_fini(&error);
        if (src) zip_source_free(src);
        throw_write_error(temp, target, 0, why);
    }
    zip_error_fini(&error);
    auto fail = [&] {
        const std::string why = zip_strerror(z);
        zip_discard(z);
        throw_write_error(temp, target, 0, why);
    };
    // An extra reference keeps src alive after zip_close, which writes the new archive into it;
    // the guard drops that reference on every exit, throws included.
    zip_source_keep(src);
    struct SourceGuard {
        zip_source_t* s;
        ~SourceGuard() { zip_source_free(s); }
    } guard{src};
    // libzip reads the parts' buffers at close
    for (const PackagePart& part : parts) {
        zip_source_t* part_src = zip_source_buffer(z, part.bytes.data(), part.bytes.size(), 0);
        const zip_int64_t index =
            part_src ? zip_file_add(z, part.name.c_str(), part_src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) : -1;
        // A part whose source or entry cannot be made discards the whole archive and throws; a
        // source not yet taken by zip_file_add is still ours to free.
        if (index < 0) {
            if (part_src) zip_source_free(part_src);
            fail();
        }
        // fast deflate: large sheets are slow to pack at the best level (and
        // libzip ignores a level given with the entry's own method)
        if (fast) zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_DEFAULT, 1);
    }
    // A removed name with no entry is skipped.
    for (const std::string& name : removed) {
        const zip_int64_t index = zip_name_locate(z, name.c_str(), 0);
        if (index >= 0) zip_delete(z, static_cast<zip_uint64_t>(index));
    }
    if (zip_close(z) != 0) fail();
    if (zip_source_open(src) != 0) throw_write_error(temp, target, 0, zip_error_strerror(zip_source_error(src)));
    std::string chunk(1 << 20, '\0');
    std::string whole;  // the package gathered when finish is to see it
    // Reads the finished archive back in 1 MiB chunks, either straight into the temporary or
    // gathered whole when finish must see the complete package first.
    for (;;) {
        const zip_int64_t got = zip_source_read(src, chunk.data(), chunk.size());
        if (got < 0) {
            const std::string why = zip_error_strerror(zip_source_error(src));
            zip_source_close(src);
            throw_write_error(temp, target, 0, why);
        }
        if (got == 0) break;
        if (finish)
            whole.append(chunk.data(), static_cast<std::size_t>(got));
        else
            write_all(temp, target, chunk.data(), static_cast<std::size_t>(got));
    }
    zip_source_close(src);
    if (finish) {
        whole = finish(std::move(whole));
        write_all(temp, target, whole.data(), whole.size());
    }
    commit_file(temp);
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
