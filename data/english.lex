# The closed-class inventory of the English data set (build/english,
# `make english`): every determiner, pronoun, preposition, conjunction,
# auxiliary and modal with its inflected forms, the ordinals, the
# punctuation marks and the common abbreviations, written by hand.
# Format: docs/lexicon.md (headword | part of speech | target words | options).
#
# tools/mkenglish.py merges this file with the sample lexicon (data/ejcom.lex,
# whose entry wins where both have one of the same headword and part of
# speech) and with WordNet's open-class words; a WordNet reading of a
# headword listed here, or of a form of one, is kept but always ranks below
# these entries (docs/lexicon.md, "Levels").  Forms that the morphology
# derives from a base (is, are, was -> be; has -> have; does -> do) are not
# listed again as verbs: the irregular rows of the morphology read them.
%defaults sec0=tw

# ---- Articles and determiners ----------------------------------------------
a | det | 一つの ある
an | det | 一つの ある
the | det | その
this | det | この
that | det | あの その
these | det | これらの
those | det | あれらの
some | det | いくつかの いくらかの
any | det | どんな いくらかの
no | det | 何も無い
every | det | すべての 毎
each | det | それぞれの
either | det | どちらかの
neither | det | どちらの…も無い
both | det | 両方の
all | det | すべての
half | det | 半分の
many | det | 多くの
much | det | 多くの
few | det | 少数の
fewer | det | より少ない
fewest | det | 最も少ない
little | det | 少しの
less | det | より少ない
least | det | 最も少ない
more | det | より多くの
most | det | 大部分の
several | det | いくつかの
enough | det | 十分な
what | det | 何の
which | det | どの
whatever | det | どんな…でも
whichever | det | どちらの…でも
whose | det | 誰の
another | det | もう一つの
my | det | 私の
your | det | あなたの
his | det | 彼の
her | det | 彼女の
its | det | その
our | det | 私たちの
their | det | 彼らの
thy | det | 汝の

# Adjectives that stand where determiners do ("other kinds", "such a
# program", "its own risk"); "another" is a determiner.
such | adj | そのような
other | adj | 他の
own | adj | 自身の
# The possessives of "someone else" and "each other", determiners as
# "his" and "whose" are (an adverb and an adjective take no possessive).
other's | det | 他の人の | prop=(frm pos)
else's | det | 他の人の | prop=(frm pos)
# "else" of "someone else", "or else".
else | adv | 他に その他

# ---- Pronouns ----------------------------------------------------------------
# Personal, reflexive and possessive pronouns.
I | np | 私
me | np | 私
myself | np | 私自身
mine | np | 私のもの
you | np | あなた
yourself | np | あなた自身
yourselves | np | あなたたち自身
yours | np | あなたのもの
he | np | 彼
him | np | 彼
himself | np | 彼自身
his | np | 彼のもの
she | np | 彼女
her | np | 彼女
herself | np | 彼女自身
hers | np | 彼女のもの
it | np | それ
itself | np | それ自身
we | np | 私たち
us | np | 私たち
ourselves | np | 私たち自身
ours | np | 私たちのもの
they | np | 彼ら
them | np | 彼ら
themselves | np | 彼ら自身
theirs | np | 彼らのもの
one | np | 人 もの
oneself | np | 自分自身
ones | np | もの
# Demonstrative and indefinite pronouns; "there" of "there is".
this | np | これ
that | np | あれ それ
these | np | これら
those | np | あれら
there | np | そこに
anybody | np | 誰か
anyone | np | 誰か
anything | np | 何か
everybody | np | 皆
everyone | np | 皆
everything | np | すべて
nobody | np | 誰も…無い
none | np | 誰も…無い
nothing | np | 何も
somebody | np | 誰か
someone | np | 誰か
something | np | 何か
each | np | それぞれ
either | np | どちらか
neither | np | どちらも…無い
both | np | 両方
all | np | すべて
some | np | いくつか
any | np | どれでも
many | np | 多く
much | np | 多く
few | np | 少数
several | np | いくつか
more | np | より多く
most | np | 大部分
# "others" is the plural noun of "other" ("prevent others").
others | n | 他のもの 他人 | num=p
another | np | もう一つ
such | np | そのようなもの
# The old second person and the Southern plural one.
thee | np | 汝
ye | np | 汝ら
y'all | np | あなたたち
# Wh-words (questions and relative clauses).
who | w | 誰
whom | w | 誰
whose | w | 誰の
which | w | どれ
what | w | 何
where | w | どこ
when | w | いつ
why | w | なぜ
how | w | どのように
whoever | w | 誰でも
whatever | w | 何でも
whichever | w | どれでも
wherever | w | どこでも
whenever | w | いつでも
however | w | どんなに
whereby | w | それによって
whereof | w | それについて
whereupon | w | そこで
wherein | w | その中で

# ---- Prepositions -------------------------------------------------------------
aboard | pre | に乗って
about | pre | について
above | pre | の上に
according to | pre | によれば
across | pre | を横切って
after | pre | の後に
against | pre | に対して
ahead of | pre | の前に
along | pre | に沿って
alongside | pre | と並んで
amid | pre | の中で
among | pre | の間で
amongst | pre | の間で
apart from | pre | を除いて
around | pre | の周りに
as | pre | として
as for | pre | については
as of | pre | の時点で
as to | pre | について
aside from | pre | を除いて
at | pre | で に
atop | pre | の上に
because of | pre | のために
before | pre | の前に
behind | pre | の後ろに
below | pre | の下に
beneath | pre | の下に
beside | pre | のそばに
besides | pre | の他に
between | pre | の間に
beyond | pre | を越えて
but | pre | を除いて
by | pre | によって のそばに
concerning | pre | に関して
considering | pre | を考えると
despite | pre | にもかかわらず
down | pre | を下って
due to | pre | のために
during | pre | の間に
except | pre | を除いて
except for | pre | を除いて
excluding | pre | を除いて
following | pre | に続いて
for | pre | のために
from | pre | から
in | pre | の中に で
in addition to | pre | に加えて
in case of | pre | の場合には
in front of | pre | の前に
in spite of | pre | にもかかわらず
including | pre | を含めて
inside | pre | の内側に
instead of | pre | の代わりに
into | pre | の中へ
like | pre | のような
minus | pre | を引いた
near | pre | の近くに
next to | pre | の隣に
notwithstanding | pre | にもかかわらず
of | pre | の
off | pre | から離れて
on | pre | の上に に
on behalf of | pre | の代わりに
onto | pre | の上へ
opposite | pre | の向かいに
out of | pre | から
outside | pre | の外に
over | pre | の上に を越えて
past | pre | を過ぎて
per | pre | につき
plus | pre | を加えた
prior to | pre | より前に
regarding | pre | に関して
round | pre | の周りに
since | pre | 以来
than | pre | より
thanks to | pre | のおかげで
through | pre | を通って
throughout | pre | の至る所に
till | pre | まで
thru | pre | を通って
to | pre | へ に
toward | pre | の方へ
towards | pre | の方へ
under | pre | の下に
underneath | pre | の下に
unlike | pre | と違って
until | pre | まで
unto | pre | に
up | pre | を上って
up to | pre | まで
upon | pre | の上に
versus | pre | 対
via | pre | を経由して
with | pre | と共に で
with respect to | pre | に関して
within | pre | の内に
without | pre | なしで

# The particle "to" before a verb ("to bind the port").
to | iot | 

# ---- Conjunctions -------------------------------------------------------------
and | cj | と そして
but | cj | しかし
or | cj | または
nor | cj | も…無い
so | cj | だから
yet | cj | けれども
for | cj | というのは
either | cj | どちらか
neither | cj | どちらも…無い
both | cj | 両方とも
than | cj | より
plus | cj | それに
& | cj | と
after | cjs | した後で
although | cjs | けれども
as | cjs | ように ので
because | cjs | なぜなら ので
before | cjs | する前に
if | cjs | もし
lest | cjs | しないように
once | cjs | いったん…すると
since | cjs | 以来 ので
that | cjs | ということ
though | cjs | けれども
till | cjs | まで
unless | cjs | でない限り
until | cjs | まで
when | cjs | する時
whenever | cjs | する時はいつでも
where | cjs | する所で
whereas | cjs | であるのに
wherever | cjs | する所はどこでも
whether | cjs | かどうか
while | cjs | の間
as if | cjsp | まるで…のように
as long as | cjsp | する限り
as soon as | cjsp | するとすぐに
as though | cjsp | まるで…のように
even if | cjsp | たとえ…でも
even though | cjsp | にもかかわらず
in case | cjsp | する場合に備えて
in order that | cjsp | するように
now that | cjsp | 今や…なので
provided that | cjsp | という条件で
rather than | cjsp | よりむしろ
so that | cjsp | するように
such that | cjsp | のように

# ---- Auxiliaries, modals, negation ----------------------------------------------
# The verbs be, have and do themselves are in the sample lexicon (vb, vh, vt
# with the star mark; the morphology reads is, are, was, were, been, am,
# has, had, does, did, done from them).  These are their auxiliary readings;
# those of the inflected forms rank just below the verb's own (lv=7), so
# that "It has 100 entries." reads a verb unless a rule prefers the
# auxiliary ("It has been taken.").
have | aux | 完了
has | aux | 完了 | lv=7;prop=(tns prs)(psn 3)(spcl 3sp)
had | aux | 完了 | lv=7;prop=(tns pst)(spcl x3)
do | aux | 強調
does | aux | 強調 | lv=7;prop=(tns prs)(psn 3)(spcl 3sp)
did | aux | 強調 | lv=7;prop=(tns pst)(spcl x3)
can | aux | できる
could | aux | できた | prop=(tns pst)
may | aux | かもしれない
might | aux | かもしれない | prop=(tns pst)
must | aux | ねばならない
shall | aux | だろう
should | aux | べきだ | prop=(tns pst)
will | aux | だろう
would | aux | だろう | prop=(tns pst)
ought | aux | べきだ
dare | aux | あえて…する
need | aux | 必要がある
not | deny | ない

# ---- Numerals -------------------------------------------------------------------
# Cardinals in words (two, twelve, hundred ...) are read as numbers by the
# number analysis (data/morph.txt, [numbers]); they have no entry here, and
# the builder counts them among the function words, so WordNet's noun and
# adjective readings of them (three/n, ten/adj) rank below the number.
# "one" alone the number analysis leaves to a dictionary that lists the
# word (it is also a pronoun), so its number reading is listed here; the
# morphology reads it as 1.
one | dig | 一 | prop=(dig num)
# Ordinals and the other numeral words:
first | adj | 最初の 第一の
second | adj | 二番目の
third | adj | 三番目の
fourth | adj | 四番目の
fifth | adj | 五番目の
sixth | adj | 六番目の
seventh | adj | 七番目の
eighth | adj | 八番目の
ninth | adj | 九番目の
tenth | adj | 十番目の
eleventh | adj | 十一番目の
twelfth | adj | 十二番目の
twentieth | adj | 二十番目の
hundredth | adj | 百番目の
thousandth | adj | 千番目の
last | adj | 最後の
next | adj | 次の
once | adv | 一度
twice | adv | 二度
thrice | adv | 三度

# ---- Punctuation ------------------------------------------------------------------
# . ? ! and the comma are the sample's (pnc, cmm); each other mark has a code
# of its own (data/dictbl.sch).
( | parl | （
) | parr | ）
[ | sbrl | ［
] | sbrr | ］
{ | sbcl | ｛
} | sbcr | ｝
; | sbsc | ；
: | sbcn | ：
" | wq | ”
' | sq | ’
- | sbhy | ―
-- | sbdh | ――
... | sbel | …
/ | slsh | ／

# ---- Abbreviations -------------------------------------------------------------------
# Titles and the reference abbreviations of the sample (Mr., e.g., etc., No.,
# vs. ...) are in data/ejcom.lex; these are the other common ones.
Jr. | n | ジュニア
Sr. | n | シニア
Mt. | nam | 山
Ft. | nam | 砦
Ave. | n | 通り
Rd. | n | 通り
Dept. | n | 部
Univ. | n | 大学
Corp. | n | 会社
Bros. | n | 兄弟
Gen. | mr | 将軍
Gov. | mr | 知事
Sen. | mr | 上院議員
Rep. | mr | 下院議員
Capt. | mr | 船長
Lt. | mr | 中尉
Col. | mr | 大佐
Sgt. | mr | 軍曹
Rev. | mr | 牧師
Cmdr. | mr | 司令官
Adm. | mr | 提督
Maj. | mr | 少佐
Atty. | mr | 弁護士
Supt. | mr | 警視
Hon. | mr | 閣下
Messrs. | mr | 各位
approx. | adv | およそ
cf. | pre | 参照
et al. | n | ほか
esp. | adv | 特に
incl. | pre | を含めて
viz. | adv | すなわち
ca. | pre | 約
resp. | adv | それぞれ
misc. | adj | 種々の
max. | n | 最大
min. | n | 最小
no. | n | 番号 第
nos. | n | 番号 | num=p
p. | n | ページ
pp. | n | ページ | num=p
ch. | n | 章
sec. | n | 節 秒
ed. | n | 版 編者
eds. | n | 編者 | num=p
vol. | n | 巻
fig. | n | 図
Ph.D. | n | 博士号
U.K. | nam | 英国
U.N. | nam | 国連
E.U. | nam | 欧州連合
Jan. | nam | 一月 | sem=tm
Feb. | nam | 二月 | sem=tm
Mar. | nam | 三月 | sem=tm
Apr. | nam | 四月 | sem=tm
Jun. | nam | 六月 | sem=tm
Jul. | nam | 七月 | sem=tm
Aug. | nam | 八月 | sem=tm
Sep. | nam | 九月 | sem=tm
Sept. | nam | 九月 | sem=tm
Oct. | nam | 十月 | sem=tm
Nov. | nam | 十一月 | sem=tm
Dec. | nam | 十二月 | sem=tm
Mon. | nam | 月曜日 | sem=tm
Tue. | nam | 火曜日 | sem=tm
Wed. | nam | 水曜日 | sem=tm
Thu. | nam | 木曜日 | sem=tm
Fri. | nam | 金曜日 | sem=tm
Sat. | nam | 土曜日 | sem=tm
Sun. | nam | 日曜日 | sem=tm
# Units.
% | nu | パーセント
$ | nu | ドル
kB | nu | キロバイト
KB | nu | キロバイト
MB | nu | メガバイト
GB | nu | ギガバイト
TB | nu | テラバイト
KiB | nu | キビバイト
MiB | nu | メビバイト
GiB | nu | ギビバイト
Hz | nu | ヘルツ
kHz | nu | キロヘルツ
MHz | nu | メガヘルツ
GHz | nu | ギガヘルツ
ms | nu | ミリ秒
km | nu | キロメートル
mm | nu | ミリメートル
mg | nu | ミリグラム
