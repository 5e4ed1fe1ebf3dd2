#include "sip/stack/pjmedia/media_library.h"

#include <dlfcn.h>

#include "sip/stack/pjlib/pj_log.h"

namespace {

constexpr const char *kMediaLibrarySender = "media_library";

MediaLibrary g_media;

void *openLibrary(const char *soname)
{
    // Local: the libraries' symbols stay out of the global scope, reached only through the table.
    void *handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        pj_log(1, kMediaLibrarySender, "Cannot load the media library %s: %s", soname, dlerror());
    return handle;
}

template<typename T>
bool lookUp(void *handle, const char *soname, const char *name, T *slot)
{
    void *symbol = dlsym(handle, name);
    if (!symbol) {
        pj_log(1, kMediaLibrarySender, "The media library %s lacks %s", soname, name);
        return false;
    }
    *slot = reinterpret_cast<T>(symbol);
    return true;
}

} // namespace

MediaLibraryNames media_library_names()
{
    return { VOXLIN_MEDIASTREAMER_SONAME, VOXLIN_ORTP_SONAME, VOXLIN_BCTOOLBOX_SONAME };
}

bool media_library_open(const MediaLibraryNames &names, MediaLibrary *table)
{
    // Named as the fields of names, for the look-ups below.
    void *mediastreamer = openLibrary(names.mediastreamer);
    void *ortp = mediastreamer ? openLibrary(names.ortp) : nullptr;
    void *bctoolbox = ortp ? openLibrary(names.bctoolbox) : nullptr;
    if (!bctoolbox)
        return false;
    MediaLibrary filled;
#define VOXLIN_MEDIA_LOOK_UP(library, name) lookUp(library, names.library, #name, &filled.name) &&
#define VOXLIN_MEDIA_FROM_MS(name) VOXLIN_MEDIA_LOOK_UP(mediastreamer, name)
#define VOXLIN_MEDIA_FROM_ORTP(name) VOXLIN_MEDIA_LOOK_UP(ortp, name)
#define VOXLIN_MEDIA_FROM_BCTBX(name) VOXLIN_MEDIA_LOOK_UP(bctoolbox, name)
    const bool complete = VOXLIN_MEDIASTREAMER_FUNCTIONS(VOXLIN_MEDIA_FROM_MS)
        VOXLIN_ORTP_FUNCTIONS(VOXLIN_MEDIA_FROM_ORTP) VOXLIN_ORTP_OBJECTS(VOXLIN_MEDIA_FROM_ORTP)
            VOXLIN_BCTOOLBOX_FUNCTIONS(VOXLIN_MEDIA_FROM_BCTBX) true;
#undef VOXLIN_MEDIA_FROM_BCTBX
#undef VOXLIN_MEDIA_FROM_ORTP
#undef VOXLIN_MEDIA_FROM_MS
#undef VOXLIN_MEDIA_LOOK_UP
    // The handles stay open for the life of the process: the libraries keep threads and atexit
    // handlers, and a second load would cost the same again.
    if (!complete)
        return false;
    *table = filled;
    return true;
}

bool media_library_load()
{
    // A function-local static is initialised once, with every other caller waiting for it.
    static const bool loaded = [] {
        if (!media_library_open(media_library_names(), &g_media))
            return false;
        pj_log(4, kMediaLibrarySender, "Media library loaded");
        return true;
    }();
    return loaded;
}

const MediaLibrary &media()
{
    return g_media;
}
