// Reads each file named with the TI file library that link programs use and
// fails when it cannot, or when the library warns (a checksum it finds wrong,
// a layout it does not accept).  For the corpus check: every file this tool
// writes must read cleanly there.
#include <cstdio>

#include <glib.h>
// The library's headers are C99 and use the restrict keyword.
#define restrict __restrict__
#include <tifiles.h>
#undef restrict

namespace {

int warnings = 0;

void count_warnings(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer)
{
    if (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR)) {
        warnings++;
        std::fprintf(stderr, "%s: %s\n", domain != nullptr ? domain : "tifiles", message);
    }
}

} // namespace

int main(int argc, char** argv)
{
    tifiles_library_init();
    g_log_set_default_handler(count_warnings, nullptr);
    int failed = 0;
    for (int i = 1; i < argc; i++) {
        warnings = 0;
        const CalcModel model = tifiles_file_get_model(argv[i]);
        FileContent* content = model == CALC_NONE ? nullptr : tifiles_content_create_regular(model);
        const bool read = content != nullptr && tifiles_file_read_regular(argv[i], content) == 0;
        if (!read || warnings != 0) {
            std::fprintf(stderr, "%s: not read cleanly by the TI file library\n", argv[i]);
            failed = 1;
        }
        if (content != nullptr)
            tifiles_content_delete_regular(content);
    }
    tifiles_library_exit();
    return failed;
}
