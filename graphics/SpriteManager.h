#pragma once
#include <string>

#include "graphics/Sprite.h"

class TiXmlElement;

// Keeps one Graphics::Sprite per file name. The extension chooses the reader: "xml" an XML
// description, "spr" a text description, anything else a plain image (one frame of the
// whole image). Lookups take no reference: a holder grabs the sprite and hands it back to
// free, which deletes it once nothing holds it. Main thread only.
//
// Text description (".spr"): image file ";" animation file ";" and at least one more
// character. The animation file has one command a line, tokens split at blanks and tabs:
//     -- comment
//     anim SPEED EXTRA [NAME]            a new animation, one direction in every slot
//     frame COUNT X Y W H [SX SY [AX AY]] COUNT copies of a frame into that direction
//     COUNT X Y W H SX SY                 a new animation of COUNT frames side by side
//
// XML description, several sprites allowed:
//     <sprite name="KEY"> <image relative="">FILE</image>
//       <anim name="NAME"> <dir value="right|down|left|up" spd="FPS">
//         <frame x="" y="" w="" h="" sx="" sy="" ax="" ay=""/> ...
namespace SpriteManager {

// Most frames that an animation file may put into one direction; further ones are dropped.
const unsigned MAX_FRAMES_PER_DIRECTION = 4096;

Graphics::Sprite* get(const std::string& name);
Graphics::Sprite* loadImg(const std::string& name);
Graphics::Sprite* loadTxt(const std::string& name);
Graphics::Sprite* loadXml(const std::string& name);
bool txtParseAnim(Graphics::Sprite* sprite, const std::string& name);
void xmlParseSprite(Graphics::Sprite* sprite, const TiXmlElement* element);
void xmlParseAnim(SpriteAnimation* animation, const TiXmlElement* element);
void xmlParseDir(SpriteDirection* direction, const TiXmlElement* element);
void xmlParseFrame(SpriteFrame* frame, const TiXmlElement* element);

void free(Graphics::Sprite* sprite);
void flush();
void clear();

// Number of cached sprites.
int count();

}  // namespace SpriteManager
