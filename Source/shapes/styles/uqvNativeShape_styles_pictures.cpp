// The pictures of the default style sheet, as base64 PNG text.
//
// Made by tools/style_pictures/gen_style_pictures, which draws each
// symbol with QPainter (shapes only, no font) and encodes it as PNG; run
// it again rather than editing this file (see its CMakeLists.txt).
#include "uqvNativeShape_styles.h"

// Each entry pairs a Name, which PictureText compares against the text between two '@' marks in a
// default rule, with Base64 text that ExpandRule puts in place of that placeholder. Each of the
// fifteen names here is used by exactly one "@name@" in the default rules. The names are all
// different, so the order of the entries does not affect the lookup. Each Base64 value is one
// literal joined from adjacent pieces. The two integers next to each name are not read by the
// lookup shown, which uses only Name and Base64.
const TStylePicture StylePictures[] = {
    // bakery: a loaf on an orange disc, 26 x 26.
    { "bakery", 26, 26,
        "iVBORw0KGgoAAAANSUhEUgAAABoAAAAaCAYAAACpSkzOAAAACXBIWXMAAA7EAAAOxAGVKw4bAAAEbklEQVRIia2W229UVRTGf3uf"
        "Oc7AdKa1QIudcmkMYAPOFBMK2hgVgQABmngjpvIi0kTLX+BDDT7wD2hIJMQXJRLig70kXmgEowURY21tVS4WCp229GY706EznMvy"
        "oe2002kpDa63k2/t79tr7bMuigVMRBQQAXYDJUDRJNQD3AS+AVqVUrIQ13wCpogcdR37toiIiOva8QFrPNrujEfbHTs+YIm4rojI"
        "pE+NiJjz8al5RCrEtT5T2ixJ/HVOYq11KnH9Am4ynuGnfQH8614kGKkUf+lOJa7VqbR5SCl1cUEhETks4n6SirbSX19rJKNtD5UB"
        "X3GEgv0fOt5QGKV0tVLq03mFROQwcGrkl9MMNH6AONZDiaTJDJMV+46RV14FcHimWFpIRCpE3B9iV74w7ta9vyiB2VZQeZzcLW86"
        "SukXlFLNaSERMcW1rqZ62lffOfm6sdhIZpsyTFZVf+l4izbeVtrcoJSy9CRWrbRZ0l9f+8giAOJY9DfUGkqbJcARACUiSlyn697V"
        "74ujn78z51/oCAyN2YynXBIpFwC/V7PEq1ke8KDnOgSE3jolSzds71baWOMBIkobq2KtdVmOfSMWncNCX9whEAwQfDyX4MplE9jg"
        "ELHBUUZvxCjK8/BkvqIwN7OMYm31yl+6cxUQ9gC7QSRx/UJGNG29DnagiNKdGzlYXkbrzy1orXm6PIJt2Xx7tpG9h15haY6fxtNf"
        "0d7dy8D4PTatNNIciWvnARFQezRQ4owNOTOL8caoiW9NKZVHqgiXl2FbNhcamrDuT7zfbz9dofPvTrw+H7Zl88+f1wlXbMEIracz"
        "Nh2Vm4zjJIYdYK0GiqzY3XSa4+Mu7d3jvPzq3vSBluZf0dogsm0ztmVzqeknKnY9j+ExMrBdb+yntStBPOmmz9oT3KGsd7zzr8XW"
        "7dumHS2bi+d+zCZ+9pksDGDrjgq6h+9nvbcGesxgYfoKxfkml5suTUdzMZv4uSnRGdiUXW5qpjj/sfS3Z4I7qoGbRs4yQ/sCAAR9"
        "mvCapZw72wiAb8kStlfuwPAY3E+mWLdpA2WTxDMxgO/O1FFWkkPAN5Eo7Qtg+PMN4JYSkTKgpffMUeJ/NKRv0t7nkPIXsDa8ibJt"
        "m7NSMWUiwu+XWuhq78B3b4CNhdOvEQgf4ImDHwGUPbBg+0Ytbg4LvSM2/twcgvl55C2fqKORwSFiwyOMxcYI5XkoydcUBj0Zl5hZ"
        "sFO9rgb4+PaJ/cw1FlxgOO6QSDkZncHvNViWY6Dm6Ce+4gir360HqFFKnZjVVDtW3zn52v/ZVLuUNp9KN1WllKW0ecgbCrNi37FH"
        "EgFYse8Y3lCYyWlrAdP9UCnVrJSuziuvoqDyOMqYd/w/MJKCyuPklVdNTdn0SJ9rlL8t4p5MRdvob6g1kt2tDyWyqFE+QyxzOWmr"
        "V4lr5+deTta/RDB8YMHlZF6bXLdqMtatsUEr2dPhJHs6HHtscPa69d6i161ZggoIA3uAtUBoEooCt4CvgbaFFsj/AN/SRxGleZA5"
        "AAAAAElFTkSuQmCC" },
    // bank: columns under a roof on a blue square, 16 x 16.
    { "bank", 16, 16,
        "iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAYAAAAf8/9hAAAACXBIWXMAAA7EAAAOxAGVKw4bAAABfElEQVQ4jcWTTytEYRSHn3vd"
        "lEQWuoXFnSGlTJJQQ7JQtmYWsrBQfIFZ8RmwGGVtJBt/FjNZ2ojNZKaEuWks5g4LjRmUuVKa4lgww+iqm43f5tT7nPN7z3nfDgDW"
        "bXHzKm9b4lJXedvK5Ox1AM26LW4mLu+nFyJJBffyLs0Oeqycraqqogz/Vtzf2Ux/Z7Ojw3wkoagqI5qhN3h/wo6WRhYmexjvawNg"
        "/+SGxd1zMjm7Ks/QG7za9wO9qY7QRDdTo+3UqF9Njfe1MdbbyvahRThmcld8qbCKQVN9LUG/QaH4wurexa/DB4c87BxZPD6XAFDL"
        "4PG5xGn2ARDi6TwrMRMQQFiJmcTTeUA4yz5UiqsMAPxdOqGAD3+XDkAo4CMU8DkyR4O/6P8Nqr4xni5AzPyI8PmQzqwiERFjZkvC"
        "0ZTbVZBwNCXGzJaIiGjXhacs4C3f4EblLq4LT1nt9Y3DpdkBz3wkqRyn71zPvjw3KK9vHABg5eyNP6zzGsA7Gh4e4f+kHp0AAAAA"
        "SUVORK5CYII=" },
    // cafe: a steaming cup on a brown disc, 26 x 26.
    { "cafe", 26, 26,
        "iVBORw0KGgoAAAANSUhEUgAAABoAAAAaCAYAAACpSkzOAAAACXBIWXMAAA7EAAAOxAGVKw4bAAAD60lEQVRIiaVWX0zbVRT+zr1t"
        "7IS6ZRjJBiVAVNiEkWxjiZ1gNvaApsuMGoIPxCiRB0ccCQ+iCRogYfPBuBGSRaNbDImaDdwScGAi25yhS5gDBwVDIcAosEz+U7ug"
        "7b3Hl1Kh/EqLfm8n5+T77r3n3vsdQhQwMwHIAVAIIA3A7mBqGsAYgA4A94iIo3FFEjAzc7kKBCaYmVlrvTw/4/cMDyjP8IBanp/x"
        "s9aamTlYc5KZzZH4KILIYa1Uk5AyzeXs5LvXW+n3O79gxeddV2eJs2JPbh4OHD3OWfYC0kqNCilLiMgZVYiZS1nrzz3uflxuqJEe"
        "tyumE0jJyMbr732sbM9kgYQoI6ILEYWYuRTAl86279DSWAcV8McksgppMuO18mrYHcUAULpWLCTEzIdZ659vX7skL539aB3Bq+XV"
        "0CqAq+dPG8bhKKqoxfMvFykS4kUi6gIAERQxa6WaPO5+tDTWbVhl7rETsGyLN4yN0NJYB8+wC1qpptULIoK5MiFl2uWGGhl+XJkH"
        "X8C2+Cfw2612w9gIKuBHc0ONFFKmAXgHAAQzk1bqfZezk40an5NfCN/yIty9tw3jSJgY6ofL2claqSpmJgEgR0hpu3u91fCqP/Iu"
        "ovvH76GVMow3Q8+NNhJS2gDsI2auAnN91SsHKfyd/F9Y4qw4c/VXBtGHJgBp3sU5teLzmtYW1V+5g8et26OS+f9agbvHibHBXtxs"
        "voiA/+9QbsXnxZ9L8yp+R0KqALB7ae4PEU4wOz0R06rNj1nwZHIqHKWVeLP6LIjWdyDInbRBYBUzU+MxCXncLpx+qxBXztcj234M"
        "CbtshnUCwPT2hKd0eGJ26n5MQr6lhU3zQe4pE4Ax644EaYmzrvs0Z2IUyszNwwcXO5BoS0e/8yfMPfCEcpY4K+K375QAxgWADhDR"
        "nty8/7SjrtZvMOMZQ9tXn+Lrugow/2tLew/lI9i0dhOAe1opz4Gjx5N7b14LdTLWHv1w4TM88i4Z5vYfcbBWalJI2SeIiIWUn2TZ"
        "C8j2bFaoyLe8iMbKEoz0dRuSjPR1o7GyJKJISkY2suwFJKQ8Q0RMQOhTHZocGUg5d+qNDf9doi0du9IzsDMxCfMPp/BgdAgPPaMR"
        "dylNZpw6961Kfvq5+0LKTCLyx2QTW8Uam8hfddvQOyKiLhKizO4oRlFFLaQpov1vupOiilrYHcWrLhuydCMrf5u1/sIz7EJzQ42c"
        "GOqPSWRLVr5GbN1w0nOjjQa7bxkOJ3sP5WP/EUfU4SQiguPWybXjlndh1j85MqgmRwaVd2E2fNx6d8vjVpggAdgH4CUAqQCSgqkp"
        "AOMA2gH0RRsg/wGrwBzkwn1PegAAAABJRU5ErkJggg==" },
    // embassy: a flag on a pole, 14 x 17.
    { "embassy", 14, 17,
        "iVBORw0KGgoAAAANSUhEUgAAAA4AAAARCAYAAADtyJ2fAAAACXBIWXMAAA7EAAAOxAGVKw4bAAABEklEQVQokeWSvUoDURBGz527"
        "IcSILgE7UbAxhSKYQNDSwsLWxvfxAcRaawufQNOIokiEkGiZwkokTWAJcXHJMmOzheYH1MbCA1N8MGcYhnEA1Wr1CMA5d2pmZVUt"
        "AXjveyLy0Gg0XhjBAVQqlat51Y0ls7isWvKqBQCF5DGXG7xD5M3qr96f3TWbt1/E0GzrMI7zo5MBIhGeReh43+8417xot3dkUuMo"
        "oSqbacpBksylIqsA3xIn8Wsx+By6InRFiLNcBJZVCVWni6lzbyf5/E0iUo/M+gCzqoVAZH8GwvXhsLimujImDuDputXanbDVca1W"
        "W7yE7XuzPTFbGFt1GtkDnGcF/MVV/4MYADjn2j8VPwCniGMMHhvuRQAAAABJRU5ErkJggg==" },
    // toilets: a man and a woman on a blue square, 24 x 24.
    { "toilets", 24, 24,
        "iVBORw0KGgoAAAANSUhEUgAAABgAAAAYCAYAAADgdz34AAAACXBIWXMAAA7EAAAOxAGVKw4bAAACTUlEQVRIidWW30tTYRjHP+e4"
        "sVDGAs9qzc7azFlqmEFbXmxG5W4i8k5FEDK7iuom6p/w3psIuih/3U3BoG5qCmEidZFgHOZkMoXOAje3QyPpdFGu5o55mLvpe/U8"
        "z/me53Me3pf3PQBomi7HN7MzSTUf1w+ppJqPK6nMjKbpDQCCpunyRmZ7aSyWcE7OJaiG+sM++sM+1e2wd9TcvvfwxVgscaFazQE+"
        "JbcQBOpOuWqbRaulpnVvc5tVpDfkpTfkxWYVi/WLTRIBv3SgD2A8lsBmqWmzyFJt494vGLkV4Gq7C4BQy3EePFkAIOivB0FgUUn/"
        "07crWaptLMX+VlfbMcO4Ep8hILb8xTCuxGcxKj56tkjPJQ8A0YXkvgAzPkPAcLe/JB59+dnw5cL3H8wupYqxacDd62dL8v0AAP0h"
        "Lzrw9LViHmBWNqvI4JXTADx/EzecwnCRzaon6KHebqPebuNm0GPoqRggigJD3U3FfOhaE6IoVA8Q6XAjS3XF3OOsI3L+RJnPcA0W"
        "lTRq5hsATseRsueCAHci/rL6cKSZVx830PU/NcMJAn6JXGGHfGGn5OzZVecZJy0nHWX1VtlBZ7Pz4AkO0rsVlXP3o0w9vvzr5ARa"
        "5aP0jbwt8x5qF5nR/w+wrKe1VaDkThidXWF5PQNQ3E0A75WvCH9t9an5NdRsAYDl5FZZ8/W0tiooqczMxPzajYkqXpkAA10+esO+"
        "aUHT9IZUZvvD5FzCOR6rDmSgy0df2Ke67PZ2APJ53a1sZqer9tuymY3mcroL4CeXiVcuX5GSagAAAABJRU5ErkJggg==" },
    // subway entrance: an M on a blue sign, 14 x 20.
    { "subway_entrance", 14, 20,
        "iVBORw0KGgoAAAANSUhEUgAAAA4AAAAUCAYAAAC9BQwsAAAACXBIWXMAAA7EAAAOxAGVKw4bAAABqUlEQVQ4jZWUP0hbURTGf/fm"
        "SY0QsYMkWvAlS0HqqiSW5x4QdC+kguBkuujWOjo+l+qmFJPJzc2xFIVSXIuCRmMlIf5B4otoBNucLr5X40tN/KbvnnO+c75zL1wA"
        "DgpONl9yDqUJ8iXnMFd0vgAYBwUn+2On9G52aUvRHDF72ormCo7WOsDb2aUtlYybTVXJuMnM4qYKBLB0NNIZA5ibGKIvHPqvyAyH"
        "mJsYAiAa6YxpN9HR3sZC2kIrv2OtFHbaoqO97V/MJd1dQRIDPaSS/T5hKtlPYqCH7q6gX+jiY2oQ84FlMxzi0/tBvwuXnF9W7y0b"
        "2PeWtVLYH0YIvjDqagCMh10uKrfsHZfrLCfeRPj+s8Trvpf1I0VEeseW5ax8I2flG0lMrcl19c579OvqncSn1rx879iyiIj4dvx1"
        "esV8Zts7z2e2OT698u1o+CJAZmOX0eGoxxuhobAmwsznTY+3LHQtPwXfjq3Cm3hRuX2y8HFeiYi8Gl951rTi+iT66KSSf5YKODqp"
        "5PWfGt/saavx1TXAQnpEftfkKwC5grPa6texX7xcAfgLdmfyXY2YE2sAAAAASUVORK5CYII=" },
    // supermarket and butcher: a shopping cart on a purple disc, 26 x 26.
    { "supermarket", 26, 26,
        "iVBORw0KGgoAAAANSUhEUgAAABoAAAAaCAYAAACpSkzOAAAACXBIWXMAAA7EAAAOxAGVKw4bAAAEJklEQVRIibWWTUxcVRTHf+e9"
        "GSlgBaQyQosdEGTUlJKYUknR2rJpTY2JG2MTXdjEhVhduuuim1ZXVqvG+rHQpDsXRtN2U2ijtdoaC/hRKMhMYaDMSOejlGGG4b7j"
        "YoYpw3QEFv0nL+/lnnfP793zzr3nCCtIVQXYCuwBGoC6rGkS8ANngH4R0ZV8FQO4VfUts+CMqaqqo85sJJkODUdNaDhqZiPJtDrq"
        "qKpm3+lWVXcxf1IEssMx+o1lS8PoxRs62DMugcshUrPpvPdKyt14t3nw7a7Xxo5acYyOWra8KiI/rwhS1QPq6Geh4Rg9H/bZoWvR"
        "VUXA01JF18E2U9NciVjyhoh8VRSkqgeALwZ+GOXcxwOYBWdVkEXZLovnultp3dcIcGApLAdS1R3q6Pk/TgXss8eurAmwXF3vtLHl"
        "+QYjluwUkQs5kKq6HaND4ZHYI1NXI/aGhgdyk8L/xDn/6cCaV/byBzvNQ02VY5YtLSKSXgR1A8dPdvfi66qn5tEKAO4rc1FeXcrY"
        "72ESsRRzsRSJ+HzmHksxF89c83MLsCy5PS1V7D++C6BbRD4RVRXH6PXApalN3x26mPfP9h3aTvMzG3GMIhaI3DVJMWmH5K15HKOc"
        "ef83gv3/AvDi4Q71tj8ctGzZbAFbLVvqB3vGC7zc+DsCgGVLUQiA7bYor17H+ppStuz15sYHe8fFsqUeaLWAPSgauBwqcDA1GCnq"
        "vJgm/pzOPQcuhUBRYK8FNCRiKbN8MwKEhmOos7aTJdh/B5SaTZOIpwzgtYC62zfnrLtNWkgZbl6/tWrIXHyeSHAmbyzre+NdAUs1"
        "+VdkVatSRxm7Ei7IvkVZwOT91aVFj4CpwQhiFU+ERYkluWxbqqzvCRfgL6sssUvK3QWHJsDIhUk2P1VDeXXp/4JmI0munZ/IGysp"
        "d1NWUWIDARdwBuGId5uHoXPBAgep22lOHbmMp7mKmXCCRCyVZy+rLGF9TRmh4WhB2LztHhAEOO0C+h2j477d9ZuGzgULYyTwwqGn"
        "aeqsI500fPvuj7n9VfdkNS8d7cS9zmbkp0m+P/xLHsy3q14do0HLlgFLRNSy5b3GjlrxPFZVwPE0V9HUmSmqttti+35fztb+Sgu2"
        "O5NPTZ11eJrvzPe0VNHYUSuWLUdFRBez7oRj1N/1dpuxXfmJOBNOkE6azDEkMO2P52zT/jgi4BglnVxgJpzIfJDLoutgm3GMjgKf"
        "ZwOT0Z0y4bfPHuvLg9U+8SDb9/uY9se5+PVVTNrJrbDjtcfZ0FDBrycHcyFdUiaeXay2ywvf68CX97TwLYWpoyfCwzHOftRnh4bu"
        "QSlfAstvTnrHJXCpSHPS7sG3a+XmpKiy7VZ3XrsVTaZDI1ETGoma2WhBu/XmmtutZUABWoG9gBfYmDVNAAHgNDCwUgP5H+ILM8lW"
        "7YUrAAAAAElFTkSuQmCC" },
    // bar and pub: a cocktail glass on a red disc, 26 x 26.
    { "bar", 26, 26,
        "iVBORw0KGgoAAAANSUhEUgAAABoAAAAaCAYAAACpSkzOAAAACXBIWXMAAA7EAAAOxAGVKw4bAAAC+ElEQVRIibWWsW9TVxTGf+e+"
        "PMFglYCEFUFonQFRkTj+A3Bbj+ClA7IEQyXUSEiQ7g2DJyRI9ypWUVUhdURIdDGMrmq6O41JspQAAUUmgUTKEDD3fV1i4xg7tiv4"
        "pvvuPe/83nnvvvsdo4ckGZACzgJjwLHdpRfAY+ABUDEz9crVDRBK+iF69+6pJCmKop319frm4qLfXFz0O+vrdUVRJEm7MdOSwm75"
        "rAvkjLz/3YJgbK1U0mqxaLVymfr29p64MBYjnk4zms1qJJMxef+vBcF3ZvZ3T5CkKUXRL1vVKpUbN4LNarWvNzA8MUHq2jV/aHwc"
        "c+6ymf3WFSRpCvh15c4d/pmdJarX+4I05MKQ5MwMiVwOYKoV1gRJOqMo+vPJ3btB5fr1gQDtSuXzfHH+vDfnvjGzh02QpFDeL289"
        "evT5X5cuBYNW0i4Xhnx1+7Y/dPr0UwuCU2ZWb1QzLUmlCxd0L5nUvWRSS3NzGlRLc3PN+0sXLzamrwI4SSbvf1wrldT64ZcKBZYL"
        "hb6rWC4UWGqJ31xYYK1UkryfkWQOSFkQnFgtFj/Ygf3C2iENrRaLZkFwAph0wFkk1crljkl6wbpBAGrlMkgCzjlg7M2rV779Z+wH"
        "th8EoL69zZvXrz2QcMCxnZcvXdfoLrBekIZ2ajUHHB/qGdkG++zkyeZ4EA0BLw4ePRoBPasCsLDrudlRB+PxCHjugMcHjhwJwlhs"
        "oAT9KIzFOHD4cACsOOABZhZPpz86KJ5Og5kB9x1QkffPRrPZ/2dc+2g0m5W8fwbMD5mZJP00ksn8PDw+TidbOHXlSnMcvX37wVyn"
        "rT88McFIJmPArJmpr0P12/n5fZ/8j8nJPdcth+oTC4Ivzaz+qW3i64bbNre0mT005y4ncjlS+TxuwG3cqCSVz5PI5Rou27T0Tlb+"
        "vaLo1la1SuXmzWBzYaEvyEBW3gL76M1JV+22W9N72q2Njfft1sZGe7t1deB2qw1owCRwDkgAx3eXngMrwH1gvlcD+R8PMQ3APHiP"
        "6QAAAABJRU5ErkJggg==" },
    // restaurant and fast food: a fork and a knife, 18 x 26.
    { "restaurant", 18, 26,
        "iVBORw0KGgoAAAANSUhEUgAAABIAAAAaCAYAAAC6nQw6AAAACXBIWXMAAA7EAAAOxAGVKw4bAAABmElEQVQ4je3Vv0sCYRgH8O97"
        "ntaV1w9TqFQkI4iCaAvKs1VobGko+/EXNLVGY1FrtKX+BxXUrtAWIUVYZIgWVgeRnJ2dd/o2uHR1SWdN0Xd5eJ4XPjzP9AIAqCx7"
        "1fzVgSZm0vSb0cRMWrm7PKCy7AYAQmXZqxZyJ1J81yUlYjATXphHm7Agsu2eUVYr3G43ggCAlIgChLjsQniHIaxtSErEwHA8umbW"
        "wXb26irD8fWxeAQWtnmYsTh9fgAgVg72iVkwLR26Sqyc/pzJpU+YxenzM2bPcUyvoXkw+GluGgJh0BFa/gUIQFP/GFhXX32ID4R1"
        "9atYuweMIaqWAEphD8wBQK1SWpsbxNLqMIaqJQlKNql7VLJJVEuS8UqE6Fr2fXO/OQWbdwQ9K0fIb4RQzp0ZIwDUh2vjjcxGfUz/"
        "HHo+3EK1+PQ7G33MP/R3IEpNQ0QTM+nbtXH/T7bxrB7fMJWycsEL8w0jfHARFe31nFBZdquF3KmUiLqkeMQ0wgth0cq7RwAA9OWl"
        "V8mn9k1/kPnUHi0WuwHgDUKr67oAAWdKAAAAAElFTkSuQmCC" },
    // post office: an envelope on a yellow disc, 24 x 24.
    { "post_office", 24, 24,
        "iVBORw0KGgoAAAANSUhEUgAAABgAAAAYCAYAAADgdz34AAAACXBIWXMAAA7EAAAOxAGVKw4bAAADbklEQVRIiaWWXWibZRTHf+d9"
        "35h0s5O2My5Wt9auGyi2Miy9WL0oc0076aidIOJHBQdelHqh4BDFISLKQJAOBaFjeCFVxInbWO160YnedIgswa/VdXaDEpbaL7O2"
        "+Xre40WTzi5pE+K5PM9zfuc8n/8jFDBV3Ql0AruB6ox7CrgMnBGRK4UY+aCiqh2umwypqqrrqklEU8n5kEnOh4xJRFPqupmhZEhV"
        "O1RV8rFynKpagaYHESeY/idkliYH7MSNYdzk9Jp5lteP19/GpprDxtnSaKPpYcR5RkTm1k2gqg+gqRHXxHfEwn12PHIa0ALrFXyB"
        "g5Q3HDeW7ZtEPG0icjUnwUrlqZ/ceGT77NiTjlm8mp+3jtmb66hoPpW2fYFriKcpuxIrAxc0Peia+I5S4ABmcYK5sW7HNfEaND2Y"
        "PRMrM96OOMFYuM8uBZ6163+NEwu/YiNOEAhCZotcNxkysd8emvmh1f5iZJGLvyZLSvDEXh/7msqoemzU2OUP/mJZdzziZO55w9Lk"
        "AKBUlFtUbK2m8+kjBLv6CkKTiWXe7mvm7m21pM15QFmaPGFvaehvVNU6C+hElUT0/GpQa8dhbkz9yScfPLch/Pfw97x8qIreNz6n"
        "tn7Pqj8RHQZVgIMWsNtN/Z12E9E1wS/09tPY1MGrPfXcjM3mwM9+eYyvPzvKybNL3F/78JoxNxHFTc2kgV0WUG2WI1YOAdi771mO"
        "vD/Eaz31hC4Orfo/eucQsdgMb314Yd3VmXjEAqqdDfcAuOfenXx6aoZjbx7gyh9jjA4N0NPbT1NLd6FQYOWaTtllAbfQxNffO4eI"
        "8O7xsaLgti/gAlMOcNnybHUsr5/bz+F2637+aHFVe/1YnioHGLeAM4jg9bcVFVyMef1BEAE4nfPQJqZSfPzVzZLAvU/dSd19njUP"
        "TQBUtQM4t/Dzi8Qj3/6v6n2BLu7acxKgQ0S+yyYQND3kmuXHZ39stc3iRElwe3MdlS2jxrLLRhDngIhozndt4pHtcyV+15XN36Qt"
        "37ZriOdREZmHW78pIjKHePbbvsD1ypYLxhfoIo/g5THBF+haqXwFvj8LJx8hVzJP2InocM4VXpHMIJtqXtpQMvNaRvTbXTd56Zbo"
        "T6eSC2GTXAgbk5j+r+hfUtX2okU/T7Js27KLtW3LOEW0Lf8CPee/Rc7RkwYAAAAASUVORK5CYII=" },
    // pharmacy: a green cross on a white disc, 22 x 22.
    { "pharmacy", 22, 22,
        "iVBORw0KGgoAAAANSUhEUgAAABYAAAAWCAYAAADEtGw7AAAACXBIWXMAAA7EAAAOxAGVKw4bAAACxUlEQVQ4jbWVMUxTURSG/3v7"
        "LjRRi0uRUEoNKUToAEhiKE0DCwkmLgZMTNyQgcZBBKMIMYSBGAeoTjCgm4vApEGMDk1IQUlKIFIgQDAFikIHQ+3Q9rX3OEBNHlAg"
        "iF/yhvPePf8997xzz2E4iq4axWJQnZJQBkIuAIBhkzPMBMJiHN2eRDpXdtjLy+6aizrITgbWzBnPtGUXJUyGSwIAguEt1b+9pEiS"
        "MSL0UzzSs9ru2zlWOK/PXqdnGW+LjVbR6mjSO8wVEDqhWaMmVXjXfejzDkYXQitqLBm/tf5w8mPakxe4nS6ru1odmhslSZKOQ5Kk"
        "oblRsrqr1QK303VoxHuRvnvT8FK5lleq2fDF5GuN3WJv1NhTG7O4M3w/EUvGb6QiZ6mcKqC1Z7WPLzTYrh84iaXXobEDbd4Da4b9"
        "H/Dk0/PfMhYxr7b7djgA6Ig6io1WUW+rS5um46i31eGK0SpYxvlOAODoqlEYg6vV0aRnhxfJiWBgaKtq0jOGZnTVKNxiUJ2c8UyH"
        "ueLUoikc+RXgjOstBtWpSEKZLbsoIXRCALs/yj3x6kiB/Tl/UHUXLfZGCJ1AibFQnd78VspByE0V/1lgysrJIHATPyvB/XAwbAbD"
        "W+pZCQZ3fsYZZFDhDDP+7SVFTaoQOoEWe+OBC3CSOgZ2r/p8aFkwzmd5ICzGJcmYd933z9F613yQJKOBsBjn6PYkiNDf5x2MEujU"
        "ogRC78RglAgD6PYkOABQPNKzEFpRR/xjpxYe8Y9hMbSiUjzSAwA6APj1+UfsXG3utOf7l9uVeeXcZMjRODHGYDdf/ftUmss1379u"
        "zODe+6eJWDJ+M/Boyn9g1//SNlNoGn1Vk96Rn6bRr/nQOzEYXUzT6NOPJqIOxuDijGeWGAtVU1ZOBrBbp/OhZSFJRokwcOLRpGFv"
        "mJKUpQRu2nWQQcb57HHD9A+hg478aLJYXQAAAABJRU5ErkJggg==" },
    // footway fill: paving stones laid in offset rows, 56 x 56.
    { "footway", 56, 56,
        "iVBORw0KGgoAAAANSUhEUgAAADgAAAA4CAYAAACohjseAAAACXBIWXMAAA7EAAAOxAGVKw4bAAABaElEQVRoge2ZMU/CUBSFzyOv"
        "GFtK6YzEOLi4OPmvXf0DTujEohODxpgw0fbVdmmTOiikgD5wML5T7zeRki/hdOGeHLWYTxsAMGmCsixgw/cDDEfxxjPXPbWYT5vX"
        "l2dUdY1wOLKKuUnhaY3x5BQAwOBpkyao6hoXl1dWacXj7B4mS4GmofB0WRZ730ibMIpRFm8fnwm83sEGKRKQHQnIjgRkp+f7AXKT"
        "HCyYLEEQDMDifZ5qT6iqGmEU75X6fQ/jk9Xp5L6n1sd2lq4vhu8IggHCaPOacN1Ts9vrpv0lY2Owedo7Ot54sEyWyHPz4wveVU9P"
        "zs53ZLbGYPP0VyJbY7B53f8f/Osf8NtIQHYkIDv/MyBbY7B56uHuptmW2BqDzds5thkbg81Tsk20kG3CQU+2CXYkIDsSkB0JyI5s"
        "E9uSi43B5sk2AbjfGGyebBMMjUG2iS4jAdmRgOxIQHZkm2BoDDav89vEO7yPbPQTFQjSAAAAAElFTkSuQmCC" },
    // civic and public fill: red crossed hatching, 32 x 32.
    { "civic", 32, 32,
        "iVBORw0KGgoAAAANSUhEUgAAACAAAAAgCAYAAABzenr0AAAACXBIWXMAAA7EAAAOxAGVKw4bAAACGElEQVRYhcWUTS/EQByHpzvI"
        "ciTxtuKECw7E2wqJPaBISDjwNXAhaSjx+gVc+AwSR5GN14jE2l3lQqxk03hZifawEiS242KYTLvttp1dPfZp5z+Z5zc/7sBfj4qb"
        "Ws4aZxd3AfFcrc71K5FQBwAAOOIrc/1KND2XloUB9TLcBqeGB3klEupI3t14y7oDMXLxkubW08Lyygfb/Gd4Oo6HlzS3nnJIjot4"
        "weKmljMAAMCLN8ws7JEDM+IIADzciCNN8+DhDTMLexyS4yJ9pOTPRkfOknuAwYMQMnxvypE5R5rmMeJQnJrsyaVzmsOxT3WVdFrW"
        "HYgl7268+KOXk/0aM544Dtaq0Yv0/ChYRzqnORzP+9qinZEfvT8/Vpnxj+cnc5548plxj1PnCGmcE+c0h9MjQ31KJOS341xaEXg1"
        "Gm534pzmHJLj4vXafO9r+Lwzk3uOkMbh4Znccyv+2wN4EwD8Uw+QnrLpnOa6Hiiq8Ml0JqQlgVcv2Ti37IHSrsD9W+y2AG8icRis"
        "VaU/53bvuaMeIDfxkXB3zx33gPaVgtlwTnPDHpCWBB4fu2EmXDinOdzY3qk2c67LhEvnNM+4B7LVE79utFQqz8yZFXfVA6QTK+es"
        "MwFH31/XSSdWzllnAk7kpzYtekB3j604mx7IUSaMeyCHmdD3gE3nbjPBrAec9gSzHnCaCeY9YDcTzHvAbiay0gN2euIb7AkI7bmw"
        "3OEAAAAASUVORK5CYII=" },
    // parking fill: blue stripes with a P, 56 x 56.
    { "parking_area", 56, 56,
        "iVBORw0KGgoAAAANSUhEUgAAADgAAAA4CAYAAACohjseAAAACXBIWXMAAA7EAAAOxAGVKw4bAAAC+klEQVRoge2ZTWsTURSG33tn"
        "JikJSZpComJKCgZRE+rCfbtx5aYru3HjD+h/6F/wL3Shi4IIrqWguLAqlEobRCqiDJovadKSTJLJzHURyHfMx8yd3Bl6V8kwL+c8"
        "uXdyzjuHvPiUY+mbESgSwaSlGwynagW1ZgtBv4x7c+gCPhnphHM68uWPxmTqTbiATwb1Mlw6EYE8jehELUNrGq6DUyQC6mU4AOMB"
        "vQA3FtArcCMBe+ECLocbAhyEm6c+igTXB+hFOADtMqG3TJyoFWh6Gy6TiGDW+igiHABQL8MBAPUynG4wyJreLgVpD8KdqhVQL8PN"
        "7SbcAhfwySDZfJ3xCFaoaDg4UlG8aEA3TCgSRSzsh0QIlvwykvEQ0skoJGm4mXLcTcwDt7v3EaWK9t/7rkUD2Nlax53VZS5wU7mJ"
        "eYIdHKkT4QAgf17D7t4hXn/4wQUOwPgdtBKseNHou7a9ker7Xq418fXnOX4VL2EyhudvvuHWjWXoILY/qyMBrf6SumH2wT3eTA3d"
        "a5oM+2/P8PL9d5iM4dmrYzx9lEbQr/B3E1aPiTLij2NwUUqwvZnCaiwEAChf1lH4W+PvJux4BmJh/0QNABgMiEUD3WQY4+sm7HrA"
        "JTK9rmV2jzOdvPEz50nthptFV23oyJWqnevJeMj2eHSRcJ+zORTKNQDtmphZW7E9nswbbv/dWeezwdolpFxtIFeqduAoIdjZWgcd"
        "0zJachNO7Fwv5OCihODJw9t93YzVeL062YljOW6NatXsiNerk52A27if6Gu4g0sKkvEQMmsrXI5lr052Au7B3esLs1gTK4/VY6kb"
        "ptiziXmCGaxrMRWJijubsMNNxMJ+MWcTdrmJWdo2x2YTTrgJJ+CABbsJx2cTi3ATvDspks3X2aJf7fGdTbggSSs66oYkreioG5K0"
        "NJtwQ5KWZhPHvzUmepJWdNQNSQrpJkTRcXETIum4uAmRdFzchEg6Lm5CJB0XNyGSjoubEEm30NnElZuwQXflJkRI0oruH2ds6ME1"
        "yscgAAAAAElFTkSuQmCC" },
    // parking: a white P on a blue sign, 17 x 15.
    { "parking", 17, 15,
        "iVBORw0KGgoAAAANSUhEUgAAABEAAAAPCAYAAAACsSQRAAAACXBIWXMAAA7EAAAOxAGVKw4bAAABOUlEQVQ4jb2TvUsCcRjHPycu"
        "IUgQJhhIUtkLDTmEQzTVkkt7DjVEg9CfkEP1BwRGW0gI7Q3l4hZBDeISlYb+PCHhdzcYx0lExDUZXgfX2dB3e/g+fHheAWhKo6Bq"
        "ZsMaQKpmNoQ08gD+pjQK5XonnT2vKAym2MFGYlxI06eomtlI7Zdi/W4mNUNmbfo7lq9vFMsv5C6feP/4tJGusqvCFw0FbADABgAI"
        "Dw+xtTLJ0fYiyo96o6FAzO9W7/zuBQBTkSDHO0mW58Ik4yFuq7otz+cG6em5bXDzqAEQjwQdvidIfCzI0uwoALW24fBd27nPrdvi"
        "6wfJXU135LlCeurfjmU5fU+D/U2eZvIvEH9L7wrAdnAnxapnQEvvCkVII1+pdzb3Bv8dDtMJa2FiJA+AkObZn75YM08BvgBXoczp"
        "AI8kVwAAAABJRU5ErkJggg==" },
};

// The count is taken from the array's size, so adding or removing an entry updates it without
// further edits. It is fifteen here, and PictureText uses it as the upper bound of its scan.
const int32_t StylePictureCount = int32_t(sizeof(StylePictures) / sizeof(StylePictures[0]));
