// Sprite descriptions: any bytes as an XML description, or as the animation file of a
// text description, then an instance played through every animation and direction.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/Resource.h"
#include "graphics/SpriteInstance.h"
#include "graphics/SpriteManager.h"

namespace {

void preload(const char* name, const uint8_t* data, size_t size) {
    char* copy = new char[size + 1];
    if (size) memcpy(copy, data, size);
    copy[size] = 0;
    if (!Resource::preload(name, static_cast<uint32_t>(size), copy)) delete[] copy;  // empty: refused
}

void play(const char* name) {
    SpriteInstance instance(name);
    if (!instance.hasSprite()) return;
    for (unsigned a = 0; a <= instance.getAnimationCount(); ++a) {
        instance.setAnimation(static_cast<int>(a));
        for (int slot = -1; slot <= 8; ++slot) {
            instance.setDirection(slot);
            for (int k = 0; k < 3; ++k) {
                instance.update(0.37f);
                if (instance.getFrameCount() && !instance.getFrame()) abort();
                instance.getFrameWidth();
                instance.getFrameAnchorY();
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    if (size == 0) return 0;
    // The first byte chooses the format.
    if (data[0] & 1) {
        preload("fuzz.xml", data + 1, size - 1);
        play("fuzz.xml");
    } else {
        const char spr[] = "fuzz.png;fuzz.txt;\n";
        preload("fuzz.spr", reinterpret_cast<const uint8_t*>(spr), sizeof(spr) - 1);
        preload("fuzz.txt", data + 1, size - 1);
        play("fuzz.spr");
    }
    SpriteManager::clear();
    Resource::clear();
    return 0;
}
