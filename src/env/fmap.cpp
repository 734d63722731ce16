// Read-only file mappings over the platform seam.
#include "env/fmap.h"

#include <cstddef>

#include "plat/plat.h"
#include "plat/plat_file.h"

const void *fmap_open(fmaprec *rec, const char *path)
{
    // Releases a mapping the record still holds, so rec must be zeroed before its first use; a
    // failed open leaves it empty.
    fmap_close(rec);
    if (!path)
        return nullptr;
    size_t size = 0;
    const void *view = plat_map_file(path, UINT32_MAX, &size);
    if (!view)
        return nullptr;
    rec->view = view;
    rec->size = static_cast<uint32_t>(size);
    return view;
}

void fmap_close(fmaprec *rec)
{
    if (rec->view)
        plat_munmap(const_cast<void *>(rec->view), rec->size);
    // Cleared after unmapping, which needs both fields, so that a second close does nothing.
    rec->view = nullptr;
    rec->size = 0;
}

uint32_t fmap_size(const fmaprec *rec) { return rec->size; }
