# Sample user dictionary (compiled into ejuser.eud, in the layout that
# in-place editing needs).
sample | n | 見本 サンプル | sem=cn
morphology | n | 形態論 | sem=ab; num=s
lexicon | n | 語彙 辞書 | sem=ab
translate | vt | /vS.翻訳
translation | n | 翻訳 | sem=ab
machine translation | n | 機械翻訳 | sem=ab; num=s
word | n | 語 | sem=ab
# Base forms of the user's irregular inflections (ejuser.irg.txt), with the
# star mark that irregular forms require.
spell | vt | 綴る | star
dream | vi | 夢を見る | star
leap | vi | 跳ぶ | star
