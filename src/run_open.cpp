// The one place that decides whether a file is a program's text: info,
// list and protect open a file through it.  Apart from the run's, so that
// the page's module, which tokenizes nothing, links no tokenizer.
#include "run.h"

#include "ti9x.h"
#include "tokenize_file.h"

bool run_open(const request& rq, const std::string& filename, ti9x_file* file, run_result* r, tokenize_outcome* t,
              int* text)
{
    ti9x_read_result read; // the look for a program's text may read the file already
    *text = text_file_load(rq, filename, file, t, &read, &r->why.id);
    if (*text == TEXT_NOT_TEXT)
        return run_load(filename, file, r, &read);
    if (*text == TEXT_ENCODING) { // a text, but in an encoding it is not read in
        r->load = FILE_NOT_READ;
        r->status = t->status;
        r->text_error = t->error;
        return false;
    }
    r->from_text = true;
    if (*text == TEXT_REFUSED) {
        r->load = FILE_NOT_READ;
        r->status = t->status;
        r->text_error = t->error;
        r->text_hint = t->hint;
        return false;
    }
    r->model = ti9x_model(*file);
    return true;
}
