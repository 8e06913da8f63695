// Textures through their natives in a software session: creation from
// files, lookup, renaming, filters, fill and free, copies and colour keys.
#include "materials_support.h"

namespace materials_test {
namespace {


// Runs textures through their life in a session: made from an image file, found by name, renamed,
// freed, filled again, keyed and copied for a material. The tests write small images into the pack
// directory, call a native, then compare the fields of the Texture, its software pixels and the
// session's change marks. Two states are kept apart throughout: what the texture is called, and
// whether pixels for that name have been read. A rename changes the first and leaves the second to
// a later fill. Marks are set to 0 before the call under test, so that a 1 afterwards belongs to
// it.
class TextureNatives : public MaterialsFixture {
protected:
    Root create(const char* name) { return call("M3createTexture", {S(), name}).value; }
    // Gives the handles as words, which lets a test compare both identity and order.
    std::vector<Word> list() { return listWords(call("M3listALLTextures", {S()}).word()); }
    // A 32 x 32 image whose pixel i, row by row, is colours[i % n]; n divides
    // 32, so every row starts the pattern afresh.
    void writePattern(const std::string& file, const std::vector<Rgb>& colours) {
        image_files::PngSpec png;
        png.width = png.height = 32;
        for (int i = 0; i < 32 * 32; i++) {
            const Rgb& c = colours[static_cast<std::size_t>(i) % colours.size()];
            // Three bytes a pixel with no padding between rows, so i counts straight through the
            // image.
            png.rows.insert(png.rows.end(), {c.r, c.g, c.b});
        }
        image_files::writePng((pack_ / file).string(), png);
    }
};

TEST_F(TextureNatives, CreateReadsTheFileAtOnce) {
    writeImage("wood.png", kRed);
    session()->texturesChanged = 0;
    const int before = session()->textures.count;
    Root t = create("wood.png");
    ASSERT_TRUE(tark::IsRef(t.word()));
    // The handle block is a single word, the cell that refers to the texture.
    EXPECT_EQ(machine().blockSize(HandleOf(t.word())), 1);
    Texture* tx = tex(t);
    EXPECT_EQ(session()->textures.count, before + 1);
    EXPECT_EQ(tx->name, "wood.png");
    EXPECT_EQ(tx->fileName, "wood.png");
    EXPECT_EQ(tx->loaded, 1);
    // Nothing is left waiting: the pixels are there when the creator returns, without a fill.
    EXPECT_EQ(tx->pending, 0);
    EXPECT_EQ(tx->changed, 1);
    EXPECT_EQ(tx->filter, 1);
    EXPECT_EQ(softPixel(tx, 500), kRed);
    EXPECT_EQ(session()->texturesChanged, 1);
    EXPECT_EQ(answer("M3isTextureFilled", {S(), H(t)}), Val(1));
    EXPECT_EQ(answer("M3textureName", {S(), H(t)}), Val("wood.png"));
    // The name keeps the prefix, which is applied to the pixels.
    Root tinted = create("%X%wood.png");
    ASSERT_TRUE(tark::IsRef(tinted.word()));
    EXPECT_EQ(tex(tinted)->name, "%X%wood.png");
    EXPECT_EQ(softPixel(tex(tinted), 500), (Rgb{0, 0, 255}));
}

TEST_F(TextureNatives, CreateLeavesNoTraceOfAFileItCannotRead) {
    // Four bytes that are no PNG, so the file is found but cannot be decoded.
    image_files::writeFile((pack_ / "broken.png").string(), {1, 2, 3, 4});
    const int before = session()->textures.count;
    machine().clearLog();
    // Four ways to fail: no such file, a file that does not decode, a path that leads out of the
    // pack, and a missing file behind a prefix. The count is checked after each, so an entry left
    // by one name is not blamed on the next.
    for (const char* name : {"absent.png", "broken.png", "../outside.png", "%X%absent.png"}) {
        EXPECT_TRUE(answer("M3createTexture", {S(), name}).isNil()) << name;
        EXPECT_EQ(session()->textures.count, before) << name;
    }
    // Failing to read a file is answered by nil alone; nothing is written to the machine's log.
    EXPECT_EQ(machine().log().size(), 0u);
    EXPECT_TRUE(answer("M3createTexture", {S(), Val()}).isNil());
    EXPECT_TRUE(answer("M3createTexture", {S(), 3}).isNil());
}

TEST_F(TextureNatives, LookupAndListFollowTheArray) {
    writeImage("same.png", kRed);
    writeImage("else.png", kGreen);
    Root first = create("same.png");
    Root other = create("else.png");
    Root second = create("same.png");
    // Of equal names the first in the array wins.
    EXPECT_EQ(call("M3getTexture", {S(), "same.png"}).word(), first.word());
    // Names are compared with their case.
    EXPECT_TRUE(answer("M3getTexture", {S(), "SAME.png"}).isNil());
    EXPECT_TRUE(answer("M3getTexture", {S(), Val()}).isNil());
    EXPECT_EQ(list(), (std::vector<Word>{first.word(), other.word(), second.word()}));
    // A texture without a handle is left out.
    session()->textures.Append(new Texture(0));
    EXPECT_EQ(list().size(), 3u);
    // Once the first is renamed, the next equal name in the array is found, so the lookup goes by
    // the current name.
    EXPECT_EQ(answer("M3renameTexture", {S(), H(first), "renamed.png"}), Val(0));
    EXPECT_EQ(call("M3getTexture", {S(), "same.png"}).word(), second.word());
    Root empty = newSession();
    // A session with no textures gives nil, which is also the empty list.
    EXPECT_TRUE(answer("M3listALLTextures", {H(empty)}).isNil());
}

TEST_F(TextureNatives, RenameWaitsForTheNextFill) {
    writeImage("a.png", kRed);
    writeImage("b.png", kGreen);
    Root t = create("a.png");
    session()->texturesChanged = 0;
    EXPECT_EQ(answer("M3renameTexture", {S(), H(t), "b.png"}), Val(0));
    EXPECT_EQ(tex(t)->name, "b.png");
    EXPECT_EQ(tex(t)->fileName, "b.png");
    // The old pixels are still in place at this point, yet the texture already counts as unfilled
    // because they no longer match its name.
    EXPECT_EQ(answer("M3isTextureFilled", {S(), H(t)}), Val(0));
    EXPECT_EQ(softPixel(tex(t)), kRed);  // nothing read yet
    EXPECT_EQ(answer("M3fillTexture", {S(), H(t)}), Val(0));
    EXPECT_EQ(softPixel(tex(t)), kGreen);
    EXPECT_EQ(answer("M3isTextureFilled", {S(), H(t)}), Val(1));
    EXPECT_EQ(session()->texturesChanged, 1);
    EXPECT_TRUE(answer("M3renameTexture", {S(), H(t), Val()}).isNil());
}

TEST_F(TextureNatives, FreeThenFillReadsTheSameFileAgain) {
    writeImage("a.png", kRed);
    Root t = create("a.png");
    session()->texturesChanged = 0;
    // Creation left this at 1, so it is cleared to show that freeing sets it again.
    tex(t)->changed = 0;
    EXPECT_EQ(answer("M3freeTexture", {S(), H(t)}), Val(0));
    EXPECT_EQ(tex(t)->loaded, 0);
    EXPECT_EQ(tex(t)->softPixels, nullptr);
    EXPECT_EQ(tex(t)->fileName, "a.png");
    EXPECT_EQ(tex(t)->changed, 1);
    EXPECT_EQ(session()->texturesChanged, 1);
    EXPECT_EQ(answer("M3isTextureFilled", {S(), H(t)}), Val(0));
    // The file changes colour while the texture is empty, so blue pixels can only come from a new
    // read and not from something kept.
    writeImage("a.png", kBlue);
    EXPECT_EQ(answer("M3fillTexture", {S(), H(t)}), Val(0));
    EXPECT_EQ(tex(t)->loaded, 1);
    EXPECT_EQ(softPixel(tex(t)), kBlue);
}

TEST_F(TextureNatives, FillFailures) {
    writeImage("a.png", kRed);
    Root t = create("a.png");
    // The key is switched on so that the failed fill can be seen to switch it off.
    call("M3setTransparencyColor", {S(), H(t), 0xFF00FF});
    // A file that is not there: nil, and the texture is left empty.
    removeImage("a.png");
    session()->texturesChanged = 0;
    EXPECT_TRUE(answer("M3fillTexture", {S(), H(t)}).isNil());
    EXPECT_EQ(tex(t)->loaded, 0);
    EXPECT_EQ(tex(t)->softPixels, nullptr);
    // A failed fill drops the key along with the pixels, and the session is still told that its
    // textures changed.
    EXPECT_EQ(tex(t)->keyOn, 0);
    EXPECT_EQ(session()->texturesChanged, 1);
    // A name that cannot be resolved is a failure too, not a success.
    writeImage("b.png", kGreen);
    Root u = create("b.png");
    // Set on the object itself, since the creator refuses such a name.
    tex(u)->SetFileName("../b.png");
    tex(u)->keyOn = 1;
    EXPECT_TRUE(answer("M3fillTexture", {S(), H(u)}).isNil());
    EXPECT_EQ(tex(u)->keyOn, 0);
    // The two failures end differently. A missing file leaves the texture empty, while an
    // unresolved name keeps the old pixels and loaded at 1; the key is switched off in both.
    EXPECT_EQ(tex(u)->loaded, 1);
    EXPECT_EQ(softPixel(tex(u)), kGreen);
}

TEST_F(TextureNatives, FiltersAndTheSessionDefault) {
    writeImage("a.png", kRed);
    Root t = create("a.png");
    // The bit worth 2 decides: 3, 2 and 6 have it and give filter 2, while 1, 4 and 0 lack it and
    // give filter 1. The getter answers 2 or 0, not the filter number. The order makes each case
    // switch the filter, starting from the 1 of a new texture.
    struct Case {
        int given;
        int filter;
        int answer;
    } cases[] = {{3, 2, 2}, {1, 1, 0}, {2, 2, 2}, {4, 1, 0}, {6, 2, 2}, {0, 1, 0}};
    for (const Case& c : cases) {
        session()->texturesChanged = 0;
        tex(t)->changed = 0;
        EXPECT_EQ(answer("M3textureSetType", {S(), H(t), c.given}), Val(0));
        EXPECT_EQ(tex(t)->filter, c.filter) << c.given;
        EXPECT_EQ(answer("M3textureGetType", {S(), H(t)}), Val(c.answer));
        EXPECT_EQ(tex(t)->changed, 1);
        EXPECT_EQ(session()->texturesChanged, 1);
    }
    EXPECT_TRUE(answer("M3textureSetType", {S(), H(t), Val()}).isNil());
    EXPECT_EQ(answer("M3textureSetGeneralDefaultType", {S(), 2}), Val(0));
    EXPECT_EQ(session()->defaultTextureFilter, 2);
    EXPECT_EQ(tex(t)->filter, 1);  // existing textures keep theirs
    Root u = create("a.png");
    EXPECT_EQ(answer("M3textureGetType", {S(), H(u)}), Val(2));
    // The default follows the same rule: 5 is 4 + 1, without the 2, so the filter goes back to 1.
    EXPECT_EQ(answer("M3textureSetGeneralDefaultType", {S(), 5}), Val(0));
    EXPECT_EQ(session()->defaultTextureFilter, 1);
    EXPECT_TRUE(answer("M3textureSetGeneralDefaultType", {S(), Val()}).isNil());
}

TEST_F(TextureNatives, ColourKeysOfASoftwareTexture) {
    // Pixels at summed channel distances 11, 15 and 0 from magenta.
    const Rgb nearKey{250, 3, 252}, edge{240, 0, 255}, key{255, 0, 255};
    writePattern("keyed.png", {nearKey, edge, key, kGreen});
    Root t = create("keyed.png");
    ASSERT_EQ(tex(t)->keyTolerance, 0);
    session()->texturesChanged = 0;
    EXPECT_EQ(answer("M3setTransparencyColor", {S(), H(t), 0xFF00FF}), Val(0));
    Texture* tx = tex(t);
    EXPECT_EQ(tx->keyOn, 1);
    // A tolerance of 0 is replaced by 5 when a key is set; one already chosen, like the 9 further
    // down, is kept.
    EXPECT_EQ(tx->keyTolerance, 5);
    EXPECT_EQ(session()->texturesChanged, 1);
    // Keyed software pixels take the key colour; the others stay. Every row
    // holds the pattern from its first pixel.
    EXPECT_EQ(softPixel(tx, 0), key);
    EXPECT_EQ(softPixel(tx, 1), edge);
    EXPECT_EQ(softPixel(tx, 2), key);
    EXPECT_EQ(softPixel(tx, 3), kGreen);
    EXPECT_EQ(answer("M3getTransparencyColor", {S(), H(t)}), Val(0xFF00FF));
    // The setter takes red high, the getter answers it low.
    EXPECT_EQ(answer("M3setTransparencyColor", {S(), H(t), 0x0000FF}), Val(0));
    EXPECT_EQ(answer("M3getTransparencyColor", {S(), H(t)}), Val(0xFF0000));
    EXPECT_EQ(tx->keyTolerance, 5);
    tx->keyTolerance = 9;
    EXPECT_EQ(answer("M3setTransparencyColor", {S(), H(t), 0x102030}), Val(0));
    EXPECT_EQ(tx->keyTolerance, 9);
    EXPECT_EQ(answer("M3getTransparencyColor", {S(), H(t)}), Val(0x302010));
    EXPECT_TRUE(answer("M3setTransparencyColor", {S(), H(t), Val()}).isNil());
}

TEST_F(TextureNatives, AKeyIsAppliedAloneToPixelsThatWentThroughThePrefix) {
    // Y turns (r, g, b) into (b, r, g); twice would give (g, b, r).
    writePattern("turned.png", {Rgb{10, 20, 30}});
    Root t = create("%Y%turned.png");
    ASSERT_EQ(softPixel(tex(t)), (Rgb{30, 10, 20}));
    // Green is far from (30, 10, 20), so the key touches no pixel. Any change would mean that the
    // prefix had been applied a second time, giving (20, 30, 10).
    EXPECT_EQ(answer("M3setTransparencyColor", {S(), H(t), 0x00FF00}), Val(0));
    EXPECT_EQ(softPixel(tex(t)), (Rgb{30, 10, 20}));
    EXPECT_EQ(tex(t)->pending, 0);
}

TEST_F(TextureNatives, AKeySetBeforeALoadIsGoneAfterIt) {
    writeImage("later.png", kRed);
    Root t = unloadedTexture("later.png");
    // With no pixels to change, the call still succeeds and just records the key and its
    // tolerance.
    EXPECT_EQ(answer("M3setTransparencyColor", {S(), H(t), 0xFF0000}), Val(0));
    EXPECT_EQ(tex(t)->keyOn, 1);
    EXPECT_EQ(tex(t)->keyTolerance, 5);
    EXPECT_EQ(tex(t)->softPixels, nullptr);
    EXPECT_EQ(answer("M3fillTexture", {S(), H(t)}), Val(0));
    // Loading switches the key off, so a caller who wants one must set it after the fill.
    EXPECT_EQ(tex(t)->keyOn, 0);
    EXPECT_EQ(softPixel(tex(t)), kRed);  // not keyed
}

TEST_F(TextureNatives, AMaterialGetsATextureOfItsOwn) {
    writeImage("shared.png", kRed);
    Root t = create("shared.png");
    Root a = material("a"), b = material("b");
    // A material without a texture has nothing to copy.
    EXPECT_TRUE(answer("M3copyMaterialTexture", {S(), H(a)}).isNil());
    call("M3chgMaterialTexture", {S(), H(a), H(t)});
    // Its only user already owns it.
    EXPECT_EQ(call("M3copyMaterialTexture", {S(), H(a)}).word(), t.word());
    // The second user is what makes the next call create a copy.
    call("M3chgMaterialTexture", {S(), H(b), H(t)});
    // Values a new texture does not have, so that finding them in the copy shows they were carried
    // over.
    tex(t)->keyRed = 7;
    tex(t)->keyTolerance = 3;
    tex(t)->keyOn = 1;
    tex(t)->filter = 2;
    session()->materialsChanged = session()->texturesChanged = 0;
    const int before = session()->textures.count;
    Root copy = call("M3copyMaterialTexture", {S(), H(a)}).value;
    ASSERT_TRUE(tark::IsRef(copy.word()));
    EXPECT_NE(copy.word(), t.word());
    Texture* c = tex(copy);
    EXPECT_EQ(session()->textures.count, before + 1);
    EXPECT_EQ(c->name, "shared.png");
    EXPECT_EQ(c->fileName, "shared.png");
    EXPECT_EQ(c->filter, 2);
    EXPECT_EQ(c->keyRed, 7);
    EXPECT_EQ(c->keyTolerance, 3);
    EXPECT_EQ(c->keyOn, 1);
    EXPECT_EQ(c->width, 32);
    EXPECT_EQ(c->changed, 1);
    EXPECT_EQ(session()->materialsChanged, 1);
    EXPECT_EQ(session()->texturesChanged, 1);
    EXPECT_EQ(mat(a)->texture, c);
    // Material a has moved to the copy, so the original drops from two users to one, which is b.
    EXPECT_EQ(tex(t)->referenceCount, 1);
    EXPECT_EQ(c->referenceCount, 1);
    // A software image is not copied: the copy waits for a fill.
    EXPECT_EQ(c->loaded, 0);
    EXPECT_EQ(c->softPixels, nullptr);
    EXPECT_EQ(answer("M3isTextureFilled", {S(), H(copy)}), Val(0));
    // Filling through the material reads the copy's file by the name it took over.
    EXPECT_EQ(answer("M3fillMat", {S(), H(a)}), Val(0));
    EXPECT_EQ(softPixel(c), kRed);
    EXPECT_EQ(answer("M3isTextureFilled", {S(), H(copy)}), Val(1));
}

}  // namespace
}  // namespace materials_test
