/*
 * Loads sprites by file name and caches them in one map from key to Sprite. get returns a cached
 * sprite or picks a loader by the part of the name after the last dot. An xml file may hold
 * several sprite elements, each entered under its own name attribute. An spr file names an image
 * and an animation text file, and any other name becomes a one-frame sprite of the whole image.
 * Sprites are entered with a count of 0; holders grab them and give them back through free, which
 * deletes a sprite and removes its entry once no holder remains.
 */
#include "graphics/SpriteManager.h"

#include <tinyxml.h>

#include <cstdint>
#include <map>
#include <new>

#include "core/Log.h"
#include "core/Parser.h"
#include "core/Resource.h"
#include "graphics/Image.h"
#include "graphics/ImageManager.h"

namespace {

typedef std::map<std::string, Graphics::Sprite*> SpriteMap;

// A function-local static map exists on first use, whatever order other files' statics are
// initialised in.
SpriteMap& sprites() {
    static SpriteMap map;
    return map;
}

// The entry for the key becomes the sprite; a sprite it held before is deleted at once
// unless someone still holds it (then free deletes it when the last holder lets go).
void enter(const std::string& key, Graphics::Sprite* sprite) {
    SpriteMap::iterator it = sprites().find(key);
    // A held old sprite stays alive but leaves the map, so its later free finds no entry and only
    // deletes it.
    if (it != sprites().end() && it->second != sprite && it->second->getRefs() <= 0)
        delete it->second;
    sprites()[key] = sprite;
}

// The whole text of a resource, or false when it cannot be read.
bool readText(const std::string& name, std::string& text) {
    char* bytes = Resource::read(name);
    if (!bytes) return false;
    text.assign(bytes, Resource::lastSize());
    delete[] bytes;
    return true;
}

// True when the animation has no first frame in slot 2, the slot a new SpriteInstance starts in.
bool hasEmptyDefault(const Graphics::Sprite* sprite, unsigned index) {
    return !sprite->getFrame(static_cast<int>(index), DIR_DOWN, 0);
}

// A new animation with one direction in slot 2 (so in every slot).
SpriteAnimation* newAnimation(SpriteDirection*& direction, float speed, int extra) {
    SpriteAnimation* animation = new (std::nothrow) SpriteAnimation();
    direction = new (std::nothrow) SpriteDirection(speed, extra);
    // When either allocation fails, both are deleted and direction is nulled, so the caller sees
    // one failure.
    if (!animation || !direction) {
        delete animation;
        delete direction;
        direction = nullptr;
        return nullptr;
    }
    animation->setDirection(DIR_DOWN, direction);
    return animation;
}

// How many of count frames still fit into the direction.
int room(const SpriteDirection* direction, int count) {
    // Example: with room for 3 more frames, a count of 5 gives 3, a count of 2 gives 2 and a
    // negative count gives 0.
    int left = static_cast<int>(SpriteManager::MAX_FRAMES_PER_DIRECTION - direction->getFrameCount());
    if (count < 0) return 0;
    return count < left ? count : left;
}

}  // namespace

// The cache is looked up by the full name. An xml file also enters sprites under other keys, and a
// later get with one of those keys finds them here.
Graphics::Sprite* SpriteManager::get(const std::string& name) {
    if (name.empty()) return nullptr;
    SpriteMap::iterator cached = sprites().find(name);
    if (cached != sprites().end()) return cached->second;

    Parser parts(name, ".");
    std::string extension = parts.size() > 0 ? parts.show(parts.size() - 1) : "";
    Graphics::Sprite* sprite;
    if (extension == "xml")
        sprite = loadXml(name);
    else if (extension == "spr")
        sprite = loadTxt(name);
    else
        sprite = loadImg(name);

    if (!sprite) {
        Log::fail("SpriteManager.get: Nie udalo sie wczytac \"%s\"", name.c_str());
        return nullptr;
    }
    // These checks only log: the loaders have already entered the sprite, and it is still
    // returned.
    if (sprite->getAnimationCount() == 0)
        Log::fail("SpriteManager.get: Sprite \"%s\" nie ma animacji", name.c_str());
    for (unsigned i = 0; i < sprite->getAnimationCount(); ++i)
        if (hasEmptyDefault(sprite, i))
            Log::fail("SpriteManager.get: Sprite \"%s\" animacja %u nie ma klatek w domyslnej animacji",
                      name.c_str(), i);
    return sprite;
}

// Builds one animation whose single direction, filling every slot, holds one frame covering the
// whole image with origin and anchor at 0, 0.
Graphics::Sprite* SpriteManager::loadImg(const std::string& name) {
    if (!Resource::exists(name)) {
        Log::fail("SpriteManager.loadImg: Nie znaleziono pliku \"%s\"", name.c_str());
        return nullptr;
    }
    Graphics::Sprite* sprite = new (std::nothrow) Graphics::Sprite("");
    if (!sprite) {
        Log::fail("SpriteManager.loadImg: Nie udalo sie zajac miejsca na sprite \"%s\"", name.c_str());
        return nullptr;
    }
    Graphics::Image* image = ImageManager::load(name);
    if (!image) {
        Log::fail("SpriteManager.loadImg: Nie udalo sie wczytac grafiki \"%s\"", name.c_str());
        delete sprite;
        return nullptr;
    }
    SpriteDirection* direction;
    SpriteAnimation* animation = newAnimation(direction, 0, 0);
    if (!animation) {
        Log::fail("SpriteManaget.loadImg: Nie udalo sie zajac miejsca na kierunek/animacje \"%s\"",
                  name.c_str());
        delete sprite;
        return nullptr;
    }
    sprite->setImage(image);
    direction->addFrame(SpriteFrame(0, 0, image->getWidth(), image->getHeight(), 0, 0, 0, 0));
    sprite->addAnimation(animation, "");
    enter(name, sprite);
    return sprite;
}

// The spr text is split on ';'. With three or more parts, part 0 names the image and part 1 the
// animation file; otherwise both stay the spr name itself. Example: "hero.png;hero.anim;x" loads
// hero.png and parses hero.anim.
Graphics::Sprite* SpriteManager::loadTxt(const std::string& name) {
    std::string imageName = name, animName = name, element1;
    std::string text;
    if (readText(name, text)) {
        Parser parts(text, ";");
        if (parts.size() > 1) element1 = parts.show(1);
        if (parts.size() >= 3) {
            imageName = parts.show(0);
            animName = element1;
        } else {
            Log::debug("SpriteManager.loadTxt: Brak wymaganych informacji o sprite \"%s\"",
                       name.c_str());
        }
    }
    Graphics::Sprite* sprite = new (std::nothrow) Graphics::Sprite("");
    if (!sprite) {
        Log::fail("SpriteManager.loadTxt: Nie udalo sie zajac miejsca na sprite \"%s\"", name.c_str());
        return nullptr;
    }
    // A failed image load passes none and leaves the sprite without an image; only the animation
    // parse decides failure.
    sprite->setImage(ImageManager::load(imageName));
    if (!txtParseAnim(sprite, animName)) {
        Log::fail("SpriteManager.loadTxt: Nie udalo sie wczytac animacji \"%s\":\"%s\"", name.c_str(),
                  element1.c_str());
        delete sprite;
        return nullptr;
    }
    enter(name, sprite);
    return sprite;
}

// Reads the file line by line and skips lines starting with "--". "anim speed extra [name]" starts
// an animation with one direction. "frame count x y w h [sx sy [ax ay]]" adds count copies of one
// frame to the current direction. A line starting with a number and having seven or more tokens,
// "count x y w h sx sy", starts its own animation of count frames. close commits the animation
// being built, both when the next one starts and at the end of the file.
bool SpriteManager::txtParseAnim(Graphics::Sprite* sprite, const std::string& name) {
    if (name.size() < 2) return false;
    std::string text;
    if (!readText(name, text)) {
        Log::debug("SpriteManager.txtParseAnim: Nie znaleziono informacji o animacjach, uzywanie calego obrazka");
        Log::debug("SpriteManager.txtParseAnim: Nope, todo");
        return false;
    }

    SpriteAnimation* animation = nullptr;
    SpriteDirection* direction = nullptr;
    std::string animationName;
    auto close = [&]() {
        if (animation) sprite->addAnimation(animation, animationName);
        animation = nullptr;
        direction = nullptr;
        animationName.clear();
    };

    Parser lines(text, "\r\n");
    for (int l = 0; l < lines.size(); ++l) {
        std::string line = lines.show(l);
        Parser tokens(line, " \t");
        if (tokens.size() == 0) continue;
        std::string first = tokens.show(0);
        if (first == "--") continue;
        if (first == "anim") {
            if (tokens.size() < 2) {
                Log::fail("SpriteManager.txtParseAnim: Brak wymaganych informacji (\"%s\")", line.c_str());
                // A malformed line stops parsing. Animations already committed are kept, and the
                // close after the loop commits the one in progress.
                break;
            }
            close();
            animation = newAnimation(direction, tokens.valFloat(1), tokens.val(2));
            if (!animation) {
                Log::fail("SpriteManager.txtParseAnim: Nie udalo sie zajac miejsca na animacje/kierunek \"%s\"",
                          name.c_str());
                break;
            }
            if (tokens.size() >= 4) animationName = tokens.show(3);
        } else if (first == "frame") {
            if (!direction) continue;  // no animation to add to yet
            int count = room(direction, tokens.val(1));
            // Origin and anchor stay 0 unless their token pairs are present.
            SpriteFrame frame(tokens.val(2), tokens.val(3), tokens.val(4), tokens.val(5), 0, 0, 0, 0);
            if (tokens.size() >= 8) {
                frame.sx = tokens.val(6);
                frame.sy = tokens.val(7);
            }
            if (tokens.size() >= 10) {
                frame.ax = tokens.val(8);
                frame.ay = tokens.val(9);
            }
            for (int k = 0; k < count; ++k) direction->addFrame(frame);
        } else if (tokens.isVal(0) && tokens.size() >= 7) {
            close();
            animation = newAnimation(direction, 0, 0);
            if (!animation) {
                Log::fail("SpriteManager.txtParseAnims: Nie udalo sie zajac miejsca na animacje/kierunek \"%s\"",
                          name.c_str());
                break;
            }
            int count = room(direction, tokens.val(0));
            // x and w are 64-bit so that x + k * w cannot overflow int arithmetic before the
            // result is cut to 32 bits. Example: count 3, x 10 and w 16 give frames at x 10, 26
            // and 42.
            int64_t x = tokens.val(1), w = tokens.val(3);
            for (int k = 0; k < count; ++k)
                direction->addFrame(SpriteFrame(static_cast<int>(static_cast<uint32_t>(x + k * w)),
                                                tokens.val(2), tokens.val(3), tokens.val(4),
                                                tokens.val(5), tokens.val(6), 0, 0));
        }
    }
    close();

    // Fails when no animation was read or any of them lacks a first frame in slot 2; loadTxt then
    // deletes the sprite together with the animations added to it.
    if (sprite->getAnimationCount() == 0) return false;
    for (unsigned i = 0; i < sprite->getAnimationCount(); ++i)
        if (hasEmptyDefault(sprite, i)) return false;
    return true;
}

// Every sprite element becomes its own Sprite, entered under its name attribute or else under the
// file name. The sprite returned is whichever ended up under the file name, or none when no
// element used that key.
Graphics::Sprite* SpriteManager::loadXml(const std::string& name) {
    std::string text;
    if (!readText(name, text)) {
        Log::fail("SpriteManager.loadXml: Nie udalo sie wczytac xml'a \"%s\"", name.c_str());
        return nullptr;
    }
    TiXmlDocument document;
    document.Parse(text.c_str());  // errors are not reported: what was read is used

    for (const TiXmlElement* element = document.FirstChildElement("sprite"); element;
         element = element->NextSiblingElement("sprite")) {
        const char* keyAttribute = element->Attribute("name");
        std::string key = keyAttribute ? keyAttribute : name;
        // Each sprite takes the xml file's name so that xmlParseSprite can resolve relative image
        // paths against the file's directory.
        Graphics::Sprite* sprite = new (std::nothrow) Graphics::Sprite(name);
        if (!sprite) {
            Log::fail("SpriteManager.loadXml: Nie udalo sie zajac miejsca na sprite \"%s\"", name.c_str());
            return nullptr;
        }
        xmlParseSprite(sprite, element);
        // With no anim elements, one whole-image frame is added; without an image that frame is 0
        // by 0.
        if (sprite->getAnimationCount() == 0) {
            Log::debug("SpriteManager.loadXml: Nie dodano zadnej animacji, dodawanie calego obrazka");
            SpriteDirection* direction;
            SpriteAnimation* animation = newAnimation(direction, 0, 0);
            if (animation) {
                const Graphics::Image* image = sprite->getImage();
                direction->addFrame(SpriteFrame(0, 0, image ? image->getWidth() : 0,
                                                image ? image->getHeight() : 0, 0, 0, 0, 0));
                sprite->addAnimation(animation, "");
            }
        }
        // A later element with the same key replaces the earlier one in the map.
        enter(key, sprite);
    }
    SpriteMap::iterator registered = sprites().find(name);
    return registered == sprites().end() ? nullptr : registered->second;
}

// An image element with a relative attribute is joined to the directory of the xml file: a sprite
// named "data/hero.xml" with relative image "hero.png" loads "data/hero.png". Anim elements are
// appended in document order, so each one's index is its position among them.
void SpriteManager::xmlParseSprite(Graphics::Sprite* sprite, const TiXmlElement* element) {
    const TiXmlElement* imageElement = element->FirstChildElement("image");
    const char* file = imageElement ? imageElement->GetText() : nullptr;
    if (!file) {
        Log::fail("SpriteManager.xmlParseSprite: Nie ustawiono obrazka");
    } else {
        std::string path = file;
        std::string own = sprite->getName();
        if (imageElement->Attribute("relative") && !own.empty()) {
            size_t slash = own.find_last_of("/\\");
            path = (slash == std::string::npos ? std::string() : own.substr(0, slash + 1)) + file;
        }
        sprite->setImage(ImageManager::load(path));
    }
    for (const TiXmlElement* anim = element->FirstChildElement("anim"); anim;
         anim = anim->NextSiblingElement("anim")) {
        SpriteAnimation* animation = new (std::nothrow) SpriteAnimation();
        // An allocation failure stops here; the animations added so far stay.
        if (!animation) return;
        xmlParseAnim(animation, anim);
        const char* key = anim->Attribute("name");
        sprite->addAnimation(animation, key ? key : "");
    }
}

// The values right, left and up select slots 0, 4 and 6; any other value, or none, selects slot 2.
void SpriteManager::xmlParseAnim(SpriteAnimation* animation, const TiXmlElement* element) {
    for (const TiXmlElement* dir = element->FirstChildElement("dir"); dir;
         dir = dir->NextSiblingElement("dir")) {
        const char* value = dir->Attribute("value");
        std::string side = value ? value : "";
        int slot = DIR_DOWN;
        if (side == "right")
            slot = DIR_RIGHT;
        else if (side == "left")
            slot = DIR_LEFT;
        else if (side == "up")
            slot = DIR_UP;
        double speed = 1.0;
        int extra = 0;
        // spd is read twice: as a double for the speed, which stays 1 when absent, and as an int
        // for extra, which stays 0 when absent.
        dir->QueryDoubleAttribute("spd", &speed);
        dir->QueryIntAttribute("spd", &extra);
        SpriteDirection* direction = new (std::nothrow) SpriteDirection(static_cast<float>(speed), extra);
        if (!direction) return;
        xmlParseDir(direction, dir);
        // The animation's filling rules apply, so the first dir element fills every slot whatever
        // its value.
        animation->setDirection(slot, direction);
    }
}

void SpriteManager::xmlParseDir(SpriteDirection* direction, const TiXmlElement* element) {
    for (const TiXmlElement* frame = element->FirstChildElement("frame"); frame;
         frame = frame->NextSiblingElement("frame")) {
        SpriteFrame f(0, 0, 0, 0, 0, 0, 0, 0);
        xmlParseFrame(&f, frame);
        direction->addFrame(f);
    }
}

// Each of the eight fields is zeroed first, then overwritten when its attribute is present and
// readable.
void SpriteManager::xmlParseFrame(SpriteFrame* frame, const TiXmlElement* element) {
    const char* names[8] = {"x", "y", "w", "h", "sx", "sy", "ax", "ay"};
    int* fields[8] = {&frame->x, &frame->y, &frame->w, &frame->h,
                      &frame->sx, &frame->sy, &frame->ax, &frame->ay};
    for (int i = 0; i < 8; ++i) {
        *fields[i] = 0;
        element->QueryIntAttribute(names[i], fields[i]);
    }
}

// Drops one reference. At 0 or below, the first map entry holding the sprite, if there is one, is
// removed and the sprite deleted.
void SpriteManager::free(Graphics::Sprite* sprite) {
    if (!sprite) return;
    sprite->drop();
    if (sprite->getRefs() > 0) return;
    for (SpriteMap::iterator it = sprites().begin(); it != sprites().end(); ++it) {
        if (it->second == sprite) {
            sprites().erase(it);
            break;
        }
    }
    delete sprite;
}

// Only entries that nobody holds are deleted; held sprites stay cached.
void SpriteManager::flush() {
    Log::info("SpriteManager.flush: Czyszczenie, %u sprite'ow", static_cast<unsigned>(sprites().size()));
    for (SpriteMap::iterator it = sprites().begin(); it != sprites().end();) {
        if (it->second->getRefs() <= 0) {
            Log::debug("SpriteManager.flush: Kasowanie sprite \"%s\", refs %d", it->first.c_str(),
                       it->second->getRefs());
            delete it->second;
            it = sprites().erase(it);
        } else {
            ++it;
        }
    }
}

// Unheld sprites are deleted and the whole map is emptied. Held sprites are not deleted but still
// leave the map, so their later free deletes them without finding an entry.
void SpriteManager::clear() {
    if (sprites().empty()) return;
    Log::info("SpriteManager.clear: Czyszczenie, %u sprite'ow", static_cast<unsigned>(sprites().size()));
    for (SpriteMap::iterator it = sprites().begin(); it != sprites().end(); ++it) {
        if (it->second->getRefs() <= 0)
            delete it->second;
        else
            Log::debug("SpriteManager.clear: Sprite \"%s\" ma %d referencji", it->first.c_str(),
                       it->second->getRefs());
    }
    sprites().clear();
    Log::ok("SpriteManager.clear: Wyczyszczono");
}

int SpriteManager::count() { return static_cast<int>(sprites().size()); }
