// The classic text library's place in the player: the factory the player's parts call for every new
// edit-text node, and the text host over the core player (its content version, precise text scaling from
// SWF 8, corrupt movie data through `CorePlayer::abortOnDataError`, and its levels' movies for the font
// lookup). The core player never depends on this library: it reaches fields only as `NodeTextField`.
#pragma once

#include "player/core/player/player_parts.h"
#include "player/movie/text/static_text_host.h"

namespace textclassic {

class RichEdit;

// The player's parts make classic text fields from now on, age the advanced renderer's glyph caches every
// frame, and draw static text in device fonts through the platform's fonts (deviceFontService).
void installClassicText(coreplayer::PlayerParts& parts);

// A field of no node over the player's text host, in the movie's fonts (the root movie's when null), as
// measuring code lays text out; null without a movie.
RichEdit* createDetachedField(coreplayer::CorePlayer* p, coreplayer::ScriptPlayer* movie);

// The text fields' side of a text snapshot, as both script generations' snapshot hosts answer it: an
// edit-text node joins the snapshot when its field was static text, its text with "\r" between lines.
class FieldSnapshotHost : public coreplayer::StaticTextSnapshotHost {
 public:
  bool editTextInSnapshot(coreplayer::SObject* node) override;
  bool editTextContent(coreplayer::SObject* node, coreplayer::VexilString* out) override;
};

}  // namespace textclassic
