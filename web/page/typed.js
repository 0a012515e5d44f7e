// What users type, as the page reads it: the full-width forms that East Asian input methods type
// ("１２", "０ｘＦＦ", the ideographic space) read as the ASCII characters that they stand for, so that
// a number typed so is a number. Imports nothing.

const kFullWidthOffset = 0xff01 - 0x21;  // from "！", the full-width "!", on to "～"
const kIdeographicSpace = 0x3000;

// `text` with each full-width form as its ASCII character; any other character as it was.
export function HalfWidth(text) {
  return text.replace(/[\uff01-\uff5e\u3000]/g, (character) => {
    const code = character.charCodeAt(0);
    return code === kIdeographicSpace ? " " : String.fromCharCode(code - kFullWidthOffset);
  });
}
