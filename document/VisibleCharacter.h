#pragma once
// Whether a character, shown between quotes in a message, lets the player
// see which character it is. A refusal shows such a character beside its
// code point ("the character "Ā" (U+0100) ...") and any other by number
// alone: a control, a format character (U+200B, U+FEFF), a surrogate, a
// private-use or unassigned code point, a separator or a space would show
// as nothing, as a box or as a break in the line.

namespace velmoria {

// False for the controls, formats, surrogates, private use, unassigned and
// noncharacters, the line and paragraph separators, the spaces, and what
// Unicode says is drawn as nothing (the default-ignorable code points), and
// for what lies past U+10FFFF.
bool IsVisibleCharacter(char32_t c);

} // namespace velmoria
