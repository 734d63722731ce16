# Sample common dictionary (compiled into ejcom.dic).
# headword | part of speech | target words | options   (see docs/lexicon.md)
%defaults sec0=tw

# Articles, determiners, pronouns
a | det | 一つの ある
an | det | 一つの ある
the | det | その
this | det | この
this | np | これ
that | det | あの その
that | np | あれ それ
that | cjs | ということ | sec3=rule:that-cjs
these | det | これらの
these | np | これら
those | det | あれらの
those | np | あれら
some | det | いくつかの いくらかの
any | det | どんな いくらかの
every | det | すべての 毎
each | det | それぞれの
no | det | 何も無い
no | adv | いいえ
all | det | すべての
all | np | すべて
many | det | 多くの
much | det | 多くの
much | adv | とても | star
more | adv | もっと
most | adv | 最も
other | adj | 他の
another | det | もう一つの
I | np | 私
me | np | 私
my | det | 私の
you | np | あなた
your | det | あなたの
he | np | 彼
him | np | 彼
his | det | 彼の
she | np | 彼女
her | np | 彼女
her | det | 彼女の
it | np | それ
its | det | その
we | np | 私たち
us | np | 私たち
our | det | 私たちの
they | np | 彼ら
them | np | 彼ら
their | det | 彼らの
something | np | 何か
nothing | np | 何も
everyone | np | 皆
someone | np | 誰か
what | w | 何
who | w | 誰
which | w | どれ
where | w | どこ
when | w | いつ
why | w | なぜ
how | w | どのように

# Auxiliaries and negation
be | vb | /vA.で /v1.い /vA. | star
have | vh | /vtt持 /a6.持っ | star
have | aux | 完了
do | vt | /vS. /vwt行 | star
do | aux | 強調
can | aux | できる
can | n | 缶 | sem=cn
could | aux | できた
will | aux | だろう
would | aux | だろう
shall | aux | だろう
should | aux | べきだ
may | aux | かもしれない
might | aux | かもしれない
must | aux | ねばならない
not | deny | ない

# Prepositions
in | pre | の中に で
on | pre | の上に に
at | pre | で に
to | pre | へ に
from | pre | から
of | pre | の
for | pre | のために
with | pre | と共に で
by | pre | によって のそばに
about | pre | について
into | pre | の中へ
over | pre | の上に を越えて
under | pre | の下に
after | pre | の後に
before | pre | の前に
between | pre | の間に
through | pre | を通って
during | pre | の間に
without | pre | なしで
near | pre | の近くに
across | pre | を横切って
along | pre | に沿って
around | pre | の周りに
behind | pre | の後ろに
until | pre | まで

# Conjunctions
and | cj | と そして
or | cj | または
but | cj | しかし
so | cj | だから
because | cjs | なぜなら ので
if | cjs | もし
while | cjs | の間
although | cjs | けれども
than | cj | より

# Nouns
man | n | 男 人 | sem=hm ; star
woman | n | 女性 | sem=hm ; star
child | n | 子供 | sem=hm ; star
boy | n | 少年 | sem=hm
girl | n | 少女 | sem=hm
people | n | 人々 | sem=hm; num=p
person | n | 人 | sem=hm ; star
friend | n | 友達 | sem=hm
family | n | 家族 | sem=hm
father | n | 父 | sem=hm
mother | n | 母 | sem=hm
teacher | n | 先生 教師 | sem=hm
student | n | 学生 | sem=hm
doctor | n | 医者 | sem=hm
dog | n | 犬 | sem=an
cat | n | 猫 | sem=an
bird | n | 鳥 | sem=an
fish | n | 魚 | sem=an; num=b ; star
horse | n | 馬 | sem=an
house | n | 家 | sem=pl
home | n | 家 家庭 | sem=pl
school | n | 学校 | sem=pl
city | n | 都市 市 | sem=pl
town | n | 町 | sem=pl
country | n | 国 | sem=pl
world | n | 世界 | sem=pl
room | n | 部屋 | sem=pl
office | n | 事務所 | sem=pl
station | n | 駅 | sem=pl
road | n | 道路 | sem=pl
street | n | 通り | sem=pl
river | n | 川 | sem=pl
mountain | n | 山 | sem=pl
sea | n | 海 | sem=pl
park | n | 公園 | sem=pl
garden | n | 庭 | sem=pl
library | n | 図書館 | sem=pl
hospital | n | 病院 | sem=pl
shop | n | 店 | sem=pl
store | n | 店 | sem=pl
table | n | テーブル 表 | sem=cn
chair | n | 椅子 | sem=cn
door | n | ドア 扉 | sem=cn
window | n | 窓 | sem=cn
book | n | 本 | sem=cn
book | vt | /vS.予約
letter | n | 手紙 文字 | sem=cn
paper | n | 紙 論文 | sem=cn
car | n | 車 自動車 | sem=cn
bus | n | バス | sem=cn
train | n | 列車 電車 | sem=cn
bicycle | n | 自転車 | sem=cn
computer | n | コンピュータ'ー | sem=cn
phone | n | 電話 | sem=cn
money | n | お金 | sem=cn; num=s
water | n | 水 | sem=cn; num=s
food | n | 食べ物 | sem=cn; num=s
rice | n | 米 ご飯 | sem=cn; num=s
bread | n | パン | sem=cn; num=s
tea | n | お茶 | sem=cn; num=s
coffee | n | コーヒー | sem=cn; num=s
milk | n | 牛乳 | sem=cn; num=s
apple | n | りんご | sem=cn
tree | n | 木 | sem=cn
flower | n | 花 | sem=cn
time | n | 時間 時 | sem=tm
day | n | 日 | sem=tm
week | n | 週 | sem=tm
month | n | 月 | sem=tm
year | n | 年 | sem=tm
hour | n | 時間 | sem=tm
minute | n | 分 | sem=tm
morning | n | 朝 | sem=tm
afternoon | n | 午後 | sem=tm
evening | n | 夕方 | sem=tm
night | n | 夜 | sem=tm
today | n | 今日 | sem=tm
today | adv | 今日
tomorrow | n | 明日 | sem=tm
tomorrow | adv | 明日
yesterday | n | 昨日 | sem=tm
yesterday | adv | 昨日
spring | n | 春 泉 | sem=tm
summer | n | 夏 | sem=tm
winter | n | 冬 | sem=tm
weather | n | 天気 | sem=ev; num=s
rain | n | 雨 | sem=ev; num=s
snow | n | 雪 | sem=ev; num=s
sun | n | 太陽 | sem=cn
moon | n | 月 | sem=cn
name | n | 名前 | sem=ab
word | n | 単語 言葉 | sem=ab
language | n | 言語 | sem=ab
English | n | 英語 | sem=ab
English | adj | /a3.英語 /a3.イギリス
Japanese | n | 日本語 日本人 | sem=ab
Japanese | adj | /a3.日本 /a3.日本語
Japan | nam | 日本 | sem=pl
London | nam | ロンドン | sem=pl
Tokyo | nam | 東京 | sem=pl
question | n | 質問 問題 | sem=ab
answer | n | 答え | sem=ab
problem | n | 問題 | sem=ab
idea | n | 考え | sem=ab
way | n | 道 方法 | sem=ab
thing | n | 物 事 | sem=ab
work | n | 仕事 | sem=ab; num=s
job | n | 仕事 | sem=ab
life | n | 生活 人生 | sem=ab
story | n | 物語 | sem=ab
news | n | ニュース | sem=ab; num=s
music | n | 音楽 | sem=ab; num=s
game | n | 試合 ゲーム | sem=ev
party | n | パーティー 政党 | sem=ev
meeting | n | 会議 | sem=ev
trip | n | 旅行 | sem=ev
history | n | 歴史 | sem=ab; num=s
science | n | 科学 | sem=ab; num=s
art | n | 芸術 | sem=ab; num=s
number | n | 数 番号 | sem=ab
part | n | 部分 | sem=ab
end | n | 終わり | sem=ab
side | n | 側 | sem=ab
hand | n | 手 | sem=cn
head | n | 頭 | sem=cn
eye | n | 目 | sem=cn
face | n | 顔 | sem=cn
heart | n | 心臓 心 | sem=cn
body | n | 体 | sem=cn
health | n | 健康 | sem=ab; num=s
love | n | 愛 | sem=ab; num=s
company | n | 会社 | sem=hm
government | n | 政府 | sem=hm
market | n | 市場 | sem=pl
price | n | 価格 値段 | sem=ab
system | n | 体系 システム | sem=ab
information | n | 情報 | sem=ab; num=s
program | n | 計画 プログラム | sem=ab
data | n | データ | sem=ab; num=s

# Verbs
go | vi | /vIk行 | star
come | vi | /vG.来 | star
run | vi | /vrt走 | star
run | vt | /vS.経営 /vS.運転 | star
walk | n | 散歩 | sem=ev
walk | vi | /vk1歩
see | vt | /v1.見 /vwt会 | star
look | vi | /v1.見
watch | vt | /v1.見 /vrt見守
watch | n | 腕時計 | sem=cn
hear | vt | /vk1聞 | star
listen | vi | /vk1聴
speak | vt | /vs.話 | star
speak | vi | /vs.話 | star
talk | vi | /vs.話
say | vt | /vwt言 | star
tell | vt | /vs.話 /v1.伝え | star
ask | vt | /v1.尋ね /vmn頼
answer | vt | /v1.答え
read | vt | /vmn読 | star
write | vt | /vk1書 | star
receive | vt | /vrt受'け取
learn | vt | /vbn学 | star
study | vt | /vS.勉強
teach | vt | /v1.教え | star
know | vt | /a6.知っ /vrt知 | star
think | vt | /vwt思 /v1.考え | star
believe | vt | /v1.信じ
understand | vt | /vS.理解 | star
remember | vt | /a6.覚え /vs.思い出
forget | vt | /v1.忘れ | star
want | vt | /a1.欲し /vmn望
like | vt | /vmn好
love | vt | /vS.愛
need | vt | /vS.必要と
make | vt | /vrt作 | star
take | vt | /vrt取 /vIk連れて行 | star
give | vt | /v1.与え | star
get | vt | /v1.得 /v1.手に入れ | star
put | vt | /vk1置 | star
bring | vt | /vG.持って来 | star
buy | vt | /vwt買 | star
sell | vt | /vrt売 | star
pay | vt | /vwt払 | star
send | vt | /vrt送 | star
open | adj | /a4.開い
open | vt | /v1.開け
close | vt | /v1.閉め
start | vt | /v1.始め
begin | vt | /v1.始め | star
finish | vt | /v1.終え
stop | vt | /v1.止め
stop | vi | /vrt止ま
stop | n | 停留所 | sem=pl
help | vt | /v1.助け /vwt手伝
use | vt | /vwt使
find | vt | /v1.見つけ | star
keep | vt | /vtt保 | star
leave | vt | /vrt去 /vs.残 | star
live | vi | /vmn住 /v1.生き
work | vi | /vk1働
play | vt | /vbn遊 /vS.演奏
play | vi | /vbn遊
eat | vt | /v1.食べ | star
drink | vt | /vmn飲 | star
sleep | vi | /vrt眠 | star
sit | vi | /vrt座 | star
stand | vi | /vtt立 | star
wait | vi | /vtt待
meet | vt | /vwt会 | star
call | vt | /vbn呼 /vS.電話
try | vt | /vs.試
change | vt | /v1.変え
move | vi | /vk1動
turn | vi | /vrt曲が /vrt回
become | vc | /vrtにな | star
seem | vc | /v1.のように見え
feel | vc | /v1.感じ | star
show | vt | /v1.見せ
visit | vt | /v1.訪れ
travel | vi | /vS.旅行
arrive | vi | /vS.到着
build | vt | /v1.建て | star
grow | vi | /vS.成長 | star
rain | vi | /vrt雨が降

# Adjectives
good | adj | /a1.良 | star
bad | adj | /a1.悪 | star
big | adj | /a1.大き
large | adj | /a1.大き
small | adj | /a1.小さ
little | adj | /a1.小さ | star
long | adj | /a1.長
short | adj | /a1.短
high | adj | /a1.高
low | adj | /a1.低
new | adj | /a1.新し
old | adj | /a1.古 /a4.年を取っ
young | adj | /a1.若
hot | adj | /a1.暑 /a1.熱
cold | adj | /a1.寒 /a1.冷た
warm | adj | /a1.暖か
cool | adj | /a1.涼し
easy | adj | /a1.易し /a2.簡単
difficult | adj | /a1.難し
hard | adj | /a1.難し /a1.固
important | adj | /a2.重要
impatient | adj | /a1.気<の>短
beautiful | adj | /a1.美し
happy | adj | /a2.幸せ
sad | adj | /a1.悲し
fast | adj | /a1.速
slow | adj | /a1.遅
early | adj | /a1.早
late | adj | /a1.遅
same | adj | 同じ
different | adj | 違う 異なる
free | adj | /a2.自由 /a3.無料
busy | adj | /a1.忙し
kind | adj | /a2.親切
right | adj | /a1.正し /a3.右
wrong | adj | /a4.間違っ
white | adj | /a1.白
black | adj | /a1.黒
red | adj | /a1.赤
blue | adj | /a1.青
green | adj | /a3.緑
first | adj | /a3.最初
last | adj | /a3.最後
next | adj | /a3.次
great | adj | /a2.偉大 /a1.素晴らし
light | adj | /a1.軽 /a1.明る
light | n | 光 明かり | sem=cn
full | adj | /a3.いっぱい

# Adverbs
very | adv | とても
also | adv | もまた
too | adv | もまた あまりにも
only | adv | だけ
just | adv | ちょうど
now | adv | 今
then | adv | その時 それから
here | adv | ここに
there | adv | そこに
always | adv | いつも
often | adv | しばしば
sometimes | adv | 時々
never | adv | 決して無い
again | adv | 再び
already | adv | すでに
still | adv | まだ
soon | adv | すぐに
well | adv | よく 上手に | star
quickly | adv | 速く
slowly | adv | ゆっくり
together | adv | 一緒に
away | adv | 離れて
back | adv | 戻って
up | adv | 上へ
down | adv | 下へ
out | adv | 外へ
yes | int | はい
hello | int | こんにちは
thank | vt | /vS.感謝
please | adv | どうぞ

# Phrases
a lot of | det | たくさんの
as well as | cj | と同様に
at first | advp | 最初は
at last | advp | ついに
at once | advp | すぐに
because of | pre | のために
by the way | advp | ところで
each other | np | お互い
for example | advp | 例えば
in front of | pre | の前に
in order to | pre | するために
instead of | pre | の代わりに
look at | vpt | /v1.を見 | infhd=1
look for | vpt | /vs.を探 | infhd=1
look up | vpt | /v1.を調べ | infhd=1
look forward to | vpt | /vttを楽しみに待 | infhd=1
take care of | vpt | /vS.の世話を | infhd=1
get up | vpi | /v1.起き | infhd=1
give up | vpt | /v1.をあきらめ | infhd=1
go back | vpi | /vrt戻 | infhd=1
come back | vpi | /vG.帰って来 | infhd=1
pick up | vpt | /vwtを拾 | infhd=1
turn on | vpt | /v1.をつけ | infhd=1
turn off | vpt | /vs.を消 | infhd=1
find out | vpt | /vs.を見つけ出 | infhd=1
of course | advp | もちろん
so that | cjsp | するように
such as | pre | のような
thank you | int | ありがとう
New York | nam | ニュー'・ヨーク | sem=pl
high school | n | 高校 | sem=pl
post office | n | 郵便局 | sem=pl
ice cream | n | アイスクリーム | sem=cn; num=s
apple pie | n | アップルパイ | sem=cn
pie | n | パイ | sem=cn

# Punctuation
. | pnc |
? | pnc |
! | pnc |
, | cmm |

# Titles (mr), reference abbreviations and units (nu)
Mr. | mr | 氏 さん
Mrs. | mr | 夫人 さん
Ms. | mr | さん
Dr. | mr | 博士 先生
Prof. | mr | 教授
St. | mr | 聖
e.g. | adv | 例えば
i.e. | adv | すなわち
etc. | n | など
a.m. | adv | 午前
p.m. | adv | 午後
U.S. | nam | 米国 アメリカ合衆国
Inc. | n | 株式会社
Ltd. | n | 有限会社
Co. | n | 会社
No. | n | 番号 第
Fig. | n | 図
Vol. | n | 巻
vs. | pre | 対
cf. | vt | /vS.参照
approx. | adv | 約
et al. | n | ほか
Jan. | n | 一月
Feb. | n | 二月
Mar. | n | 三月
Apr. | n | 四月
Jun. | n | 六月
Jul. | n | 七月
Aug. | n | 八月
Sep. | n | 九月
Sept. | n | 九月
Oct. | n | 十月
Nov. | n | 十一月
Dec. | n | 十二月
Figs. | n | 図
kg | nu | キログラム
cm | nu | センチメートル
percent | nu | パーセント
dollar | nu | ドル
yen | nu | 円
bus stop | n | バス停 | sem=pl
school bus | n | スクールバス | sem=cn
re | pf | 再
mini | pf | ミニ
un | pf | 非
ness | sf | さ
box | n | 箱 | sem=cn
class | n | クラス | sem=cn
weigh | vt | /vrt量

# Title nouns (ssem title) and words of names
president | n | 大統領 社長 | sem=hm; prop=(ssem title)
chairman | n | 会長 議長 | sem=hm; prop=(ssem title)
minister | n | 大臣 | sem=hm; prop=(ssem title)
director | n | 部長 監督 | sem=hm; prop=(ssem title)
professor | n | 教授 | sem=hm; prop=(ssem title)
general | n | 将軍 | sem=hm; prop=(ssem title)
general | adj | 一般的な
king | n | 王 | sem=hm; prop=(ssem title)
queen | n | 女王 | sem=hm; prop=(ssem title)
captain | n | 船長 主将 | sem=hm; prop=(ssem title)
university | n | 大学 | sem=pl
al. | n | ほか

# Affixes of words found in no dictionary (prefix and suffix divisions),
# and the words the sample text divides with them.
dis | pf | 不
mis | pf | 誤
pre | pf | 前 事前
non | pf | 非
over | pf | 過度に
under | pf | 不足
micro | pf | マイクロ 微小
anti | pf | 反 抗
co | pf | 共同
inter | pf | 相互
sub | pf | 副 下位
less | sf | の無い
ful | sf | に満ちた
ly | sf | に
able | sf | できる
ment | sf | こと
er | sf | する人
ize | sf | 化する
agree | vi | /vS.同意
heat | vt | /v1.温め
cook | vt | /vS.料理
author | n | 著者 | sem=hm
chip | n | チップ | sem=cn
war | n | 戦争 | sem=ev
hope | n | 希望 | sem=ab
care | n | 注意 | sem=ab
quick | adj | /a1.速
modern | adj | /a3.現代
report | n | 報告 | sem=ab
